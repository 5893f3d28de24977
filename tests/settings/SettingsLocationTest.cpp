// Where the settings file lives, and the first save into a configuration folder that does not
// exist yet.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "settings/SafeFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"
#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

TEST(SettingsLocation, TheFirstPlaceThatFitsWins) {
    struct Case {
        const char* why;
        // The fields are, in order: the file named on the command line, the program's folder,
        // whether that folder is writable, XDG_CONFIG_HOME and the home folder.
        SettingsPlaces places;
        const char* path;
        bool createFolder;
    };
    // The cases run down the order of choice: the command line as given, a writable program folder
    // other than /usr/bin and /usr/local/bin, an absolute XDG_CONFIG_HOME, then .config in the
    // home folder, and the program's folder again when all else is empty. createFolder is true
    // just where the file goes into a configuration folder.
    const Case cases[] = {
        {"a file on the command line wins",
         {"my.ini", "/home/u/vadazu", true, "/x", "/home/u"},
         "my.ini",
         false},
        {"a copy run from its own folder keeps the file there",
         {"", "/home/u/vadazu", true, "/x", "/home/u"},
         "/home/u/vadazu/Paramet.ini",
         false},
        {"an installed program uses XDG_CONFIG_HOME",
         {"", "/opt/vadazu", false, "/home/u/cfg", "/home/u"},
         "/home/u/cfg/vadazu/Paramet.ini",
         true},
        {"without XDG_CONFIG_HOME, ~/.config",
         {"", "/opt/vadazu", false, "", "/home/u"},
         "/home/u/.config/vadazu/Paramet.ini",
         true},
        {"a relative XDG_CONFIG_HOME is ignored",
         {"", "/opt/vadazu", false, "cfg", "/home/u"},
         "/home/u/.config/vadazu/Paramet.ini",
         true},
        {"trailing slashes are not doubled",
         {"", "/opt/vadazu", false, "/home/u/cfg//", "/home/u"},
         "/home/u/cfg/vadazu/Paramet.ini",
         true},
        {"root may write /usr/bin, but the file goes to its home",
         {"", "/usr/bin", true, "", "/root"},
         "/root/.config/vadazu/Paramet.ini",
         true},
        {"nor /usr/local/bin",
         {"", "/usr/local/bin", true, "", "/root"},
         "/root/.config/vadazu/Paramet.ini",
         true},
        {"no home at all: beside the program, where a save says why it fails",
         {"", "/opt/vadazu", false, "", ""},
         "/opt/vadazu/Paramet.ini",
         false},
        {"a home of /", {"", "/usr/bin", false, "", "/"}, "/.config/vadazu/Paramet.ini", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const SettingsLocation where = chooseSettingsLocation(c.places);
        EXPECT_EQ(where.path, c.path);
        EXPECT_EQ(where.createFolder, c.createFolder);
    }
}

TEST(SettingsLocation, TheRunningProgramSeesItsFolderAndItsEnvironment) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // The environment is read during this call and kept in `p`, so the variable can be unset at
    // once and does not reach later tests in the same process.
    const SettingsPlaces p = currentSettingsPlaces("");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(p.xdgConfigHome, dir.path());
    EXPECT_TRUE(p.programFolder.starts_with('/')) << p.programFolder;
    EXPECT_TRUE(p.programFolder.ends_with("tests")) << p.programFolder;
    // The test runs from its build folder, which is writable.
    EXPECT_TRUE(p.programFolderWritable);
    // No file is named and the program's folder is writable, so the file belongs beside the
    // program.
    EXPECT_EQ(settingsLocation("").path, p.programFolder + "/Paramet.ini");
    EXPECT_EQ(settingsLocation("x.ini").path, "x.ini");
}

SettingsValues someValues() {
    SettingsValues v;
    v.speed = U"100";
    v.frequency = U"800";
    v.qth = U"Beograd";
    return v;
}

TEST(SettingsLocation, AFirstSaveCreatesTheChosenFolderOnly) {
    TempDir dir;
    // The program's folder is marked as not writable, which leads to the XDG folder; "cfg" does
    // not exist yet. The home folder does not exist either, so a wrong choice could not write into
    // a real one.
    SettingsPlaces places{"", "/usr/bin", false, dir.file("cfg"), "/nonexistent"};
    const SettingsLocation where = chooseSettingsLocation(places);
    ASSERT_EQ(where.path, dir.file("cfg/vadazu/Paramet.ini"));
    ASSERT_TRUE(where.createFolder);

    // Before the program allows it, a missing folder fails the save as always.
    EXPECT_FALSE(SaveSettings(where.path, someValues()));
    // createFolder is only advice from the choice of place; the save makes folders just for a path
    // allowed here. Two levels are missing, cfg and cfg/vadazu, and both have to be created.
    allowCreatingFolderOf(where.path);
    const SaveResult r = SaveSettings(where.path, someValues());
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(SettingsFile::read(where.path).ReadQth(), U"Beograd");
    for (const char* folder : {"cfg", "cfg/vadazu"}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(folder).c_str(), &st), 0) << folder;
        // Both new folders must be open to their owner alone, the outer one as well as the one
        // that holds the file.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    // Another folder beside it is still not created.
    EXPECT_FALSE(SaveSettings(dir.file("cfg/other/Paramet.ini"), someValues()));
}

TEST(SettingsLocation, AFileInTheWayOfTheFolderStays) {
    TempDir dir;
    writeBytes(dir.file("cfg"), "a file where the folder should be");
    const std::string path = dir.file("cfg/vadazu/Paramet.ini");
    // Creating the folder is allowed here, so the failure must come from the plain file named
    // "cfg" and not from a missing permission to create. That file must neither be replaced nor
    // removed to make room.
    allowCreatingFolderOf(path);
    const SaveResult r = SaveSettings(path, someValues());
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("Not a directory"), std::string::npos) << r.message;
    EXPECT_EQ(readBytes(dir.file("cfg")), "a file where the folder should be");
}

}  // namespace
}  // namespace vadazu::test
