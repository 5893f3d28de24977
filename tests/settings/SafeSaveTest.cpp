// Saving replaces the file whole or not at all: failures are reported and leave the old file,
// a kill at any point leaves the old file or the new one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "settings/SafeFile.h"
#include "settings/SettingsFile.h"
#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

// Speed and frequency differ from those in newValues(), so the bytes alone tell an old file from a
// new one.
const std::string kOld = "; kept\n[Paramet]\nBrzina=60\nFrekvenc=700\n";

SettingsValues newValues() {
    SettingsValues v;
    v.speed = U"100";
    v.frequency = U"800";
    v.messages[0] = U"CQ CQ DE YU1AA";
    v.callsign = U"YU1AA";
    v.operatorName = U"Pera";
    v.qth = U"Beograd";
    return v;
}

TEST(SafeSave, InjectedFailuresAreReportedAndLeaveTheOldFile) {
    struct Case {
        const char* why;
        SaveStep step;
        int err;
    };
    const Case cases[] = {
        {"no room for a new file", SaveStep::CreateTemp, EACCES},
        {"disk full before writing", SaveStep::WriteHalf, ENOSPC},
        {"disk full halfway", SaveStep::WriteRest, ENOSPC},
        {"flush fails", SaveStep::Sync, EIO},
        {"rename fails", SaveStep::Rename, EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        const std::string path = dir.file("Paramet.ini");
        writeBytes(path, kOld);
        // The hook returns 0 to let a step go on, or an errno value to make the save act as if
        // that step had failed with it. In the case "disk full halfway" WriteHalf gets 0 and
        // WriteRest gets ENOSPC, and the message must then carry the path and strerror(ENOSPC).
        const SaveHooks hooks{[&](SaveStep s) { return s == c.step ? c.err : 0; }};
        const SaveResult r = SaveSettings(path, newValues(), hooks);
        EXPECT_FALSE(r);
        EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(std::strerror(c.err)), std::string::npos) << r.message;
        EXPECT_EQ(readBytes(path), kOld);
        EXPECT_EQ(dir.othersThan("Paramet.ini"), std::vector<std::string>{});
    }
}

TEST(SafeSave, PlacesThatCannotBeSavedAreReported) {
    struct Case {
        const char* why;
        std::function<std::string(const TempDir&)> setUp;  // returns the path to save to
        const char* says;
    };
    const Case cases[] = {
        {"a folder in place of the file",
         [](const TempDir& d) {
             std::filesystem::create_directory(d.file("Paramet.ini"));
             return d.file("Paramet.ini");
         },
         "folder"},
        {"a folder that does not exist",
         [](const TempDir& d) { return d.file("gone/Paramet.ini"); }, "No such file"},
        {"a file where the folder should be",
         [](const TempDir& d) {
             writeBytes(d.file("plain"), "x");
             return d.file("plain/Paramet.ini");
         },
         "Not a directory"},
        {"a link to nowhere",
         [](const TempDir& d) {
             std::filesystem::create_symlink(d.file("missing.ini"), d.file("Paramet.ini"));
             return d.file("Paramet.ini");
         },
         "symbolic link"},
        {"a FIFO in place of the file",
         [](const TempDir& d) {
             ::mkfifo(d.file("Paramet.ini").c_str(), 0600);
             // Opening a FIFO for reading normally blocks until a writer comes, so a save that
             // opened it in the plain way would hang the test.
             return d.file("Paramet.ini");
         },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        const std::string path = c.setUp(dir);
        // symlink_status looks at the link and not at its target, so the dangling link counts as a
        // symlink both times. Where the folder is missing or is a plain file, both calls give
        // not_found without throwing.
        const auto before = std::filesystem::symlink_status(path).type();
        const SaveResult r = SaveSettings(path, newValues());
        EXPECT_FALSE(r);
        EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
    }
}

TEST(SafeSave, PermissionsAreRespectedWhenNotRoot) {
    if (runningAsRoot())
        GTEST_SKIP() << "root ignores file permissions";
    struct Case {
        const char* why;
        mode_t fileMode;
        mode_t folderMode;
        const char* says;
    };
    // Replacing a file by rename needs write permission on the folder and none on the file. The
    // 0444 file in a 0700 folder could therefore be replaced, and its refusal has to come from a
    // look at the file itself. A 0500 folder takes no new file.
    const Case cases[] = {
        {"read-only file", 0444, 0700, "read-only"},
        {"read-only folder", 0644, 0500, "Permission denied"},
        {"unreadable file", 0200, 0700, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        const std::string path = dir.file("Paramet.ini");
        writeBytes(path, kOld);
        ::chmod(path.c_str(), c.fileMode);
        ::chmod(dir.path().c_str(), c.folderMode);
        // The result is kept and both modes are put back before the checks, since readBytes could
        // not open the 0200 file and nothing in a 0500 folder can be deleted.
        const SaveResult r = SaveSettings(path, newValues());
        ::chmod(dir.path().c_str(), 0700);
        ::chmod(path.c_str(), 0600);
        EXPECT_FALSE(r);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_EQ(readBytes(path), kOld);
        EXPECT_EQ(dir.othersThan("Paramet.ini"), std::vector<std::string>{});
    }
}

TEST(SafeSave, ALinkIsFollowedAndStaysALink) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    const std::string target = dir.file("real/settings.ini");
    const std::string link = dir.file("Paramet.ini");
    writeBytes(target, kOld);
    // A relative target is resolved from the link's own folder and not from the working directory,
    // so the save has to do the same to find real/settings.ini.
    std::filesystem::create_symlink("real/settings.ini", link);

    ASSERT_TRUE(SaveSettings(link, newValues()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "real/settings.ini");
    EXPECT_EQ(SettingsFile::read(target).ReadSpeed(), U"100");
    EXPECT_TRUE(readBytes(target).starts_with("; kept\n[Paramet]\nBrzina=100\n"));
}

TEST(SafeSave, TheNewFileKeepsTheOldPermissions) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path, kOld);
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(SaveSettings(path, newValues()));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds. 0640 is neither the 0600 of a
    // typical temporary file nor the usual 0644, so a new file with default permissions does not
    // pass by chance.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A child saves and stops at `step`; it is killed there.
void killDuring(const std::string& path, SaveStep step) {
    // The pipe tells the parent when to kill: the child writes one byte once it is inside the hook
    // for `step`, and the parent's read waits for that byte. No timing is involved.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        const SaveHooks stopHere{[&](SaveStep s) {
            if (s == step) {
                const char c = 'x';
                if (::write(ready[1], &c, 1) != 1)
                    ::_exit(2);
                // pause() returns after a handled signal, so the loop keeps the child inside the
                // step until SIGKILL ends it.
                for (;;)
                    ::pause();
            }
            return 0;
        }};
        SaveSettings(path, newValues(), stopHere);
        ::_exit(1);  // never reached the step
    }
    ::close(ready[1]);
    char c = 0;
    // The parent has closed its own write end, so a child that exits before the step makes this
    // read return 0 instead of blocking for ever.
    const ssize_t got = ::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The asserts come after waitpid, so a failure here leaves no child behind. They return from
    // this function only, and the calling test goes on.
    ASSERT_EQ(got, 1) << "the save did not reach the step";
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(SafeSave, AKillLeavesTheOldFileOrTheNewOne) {
    // One undisturbed save from the same old bytes and the same values gives the reference for a
    // finished new file.
    std::string newBytes;
    {
        TempDir dir;
        writeBytes(dir.file("Paramet.ini"), kOld);
        ASSERT_TRUE(SaveSettings(dir.file("Paramet.ini"), newValues()));
        newBytes = readBytes(dir.file("Paramet.ini"));
    }
    struct Case {
        SaveStep step;
        bool renamed;
    };
    // A hook runs before the work of its own step. A child stopped at Rename has not renamed yet,
    // so the old file is still there; one stopped at SyncFolder is past the rename, so the new one
    // is.
    for (const Case c : {Case{SaveStep::CreateTemp, false}, Case{SaveStep::WriteHalf, false},
                         Case{SaveStep::WriteRest, false}, Case{SaveStep::Sync, false},
                         Case{SaveStep::Rename, false}, Case{SaveStep::SyncFolder, true}}) {
        SCOPED_TRACE(static_cast<int>(c.step));
        TempDir dir;
        const std::string path = dir.file("Paramet.ini");
        writeBytes(path, kOld);
        killDuring(path, c.step);
        EXPECT_EQ(readBytes(path), c.renamed ? newBytes : kOld);
        // The next save still works, whatever the killed one left behind.
        ASSERT_TRUE(SaveSettings(path, newValues()));
        EXPECT_EQ(readBytes(path), newBytes);
    }
}

TEST(SafeSave, MissingFileIsCreated) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    ASSERT_TRUE(SaveSettings(path, newValues()));
    EXPECT_EQ(SettingsFile::read(path).ReadQth(), U"Beograd");
    EXPECT_EQ(dir.othersThan("Paramet.ini"), std::vector<std::string>{});
}

}  // namespace
}  // namespace vadazu::test
