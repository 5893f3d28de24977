/*
 * Reads a settings file whole into memory and replaces it so that its path leads to either the old
 * contents or the complete new ones. A read tells a missing file from one that exists but cannot
 * be used, which lets callers refuse to overwrite the latter. A save examines the target, writes a
 * new file beside it, flushes that to the disk and renames it over the old one. Each step returns
 * nothing on success or a failure that replaceFile turns into the operator's message. Saves share
 * only a counter for file names and the locked set of folders that may be created.
 */
#include "settings/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include "engine/Translate.h"

namespace vadazu {

namespace {

std::string errnoText(int err) {
    return systemText(std::strerror(err));
}

// The result is built anew, so bytes read before the failure are not handed out with it.
FileRead unreadable(std::string reason, int err) {
    FileRead r;
    r.state = FileRead::State::Unreadable;
    r.reason = std::move(reason);
    r.err = err;
    return r;
}

FileRead unreadable(int err) {
    return unreadable(errnoText(err), err);
}

std::string advice(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return translate("vadazu", "Check the permissions of the file and of its folder.");
        case EROFS:
            return translate("vadazu", "The disk holding it is read-only.");
        case ENOSPC:
        case EDQUOT:
            return translate("vadazu", "Free some disk space and save again.");
        case EISDIR:
            return translate("vadazu", "Move that folder out of the way.");
        case ENOENT:
        case ENOTDIR:
            return translate("vadazu", "Check that its folder exists.");
        default:
            return "";
    }
}

// "/a/b.ini" gives "/a" and "b.ini", "/b.ini" gives "/" and "b.ini", and a bare "b.ini" gives "."
// as its folder.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// write may take fewer bytes than asked, or be interrupted by a signal; the loop goes on with what
// is left. On false, errno still holds the cause for the caller.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::atomic<unsigned> tempCounter{0};

// Guards the set below, whose folders are compared as text: a save may create one only if its path
// is spelled as it was for allowCreatingFolderOf.
std::mutex creatableMutex;
std::set<std::string> creatableFolders;

bool mayCreate(const std::string& folder) {
    const std::lock_guard lock(creatableMutex);
    return creatableFolders.contains(folder);
}

// mkdir -p: 0 or the errno of the step that failed.
int makeFolders(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // Parents come first: with only /a there, /a/b/c makes /a/b and then itself. The recursion
    // stops below the root, where the slash is at 0.
    const std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (const int err = makeFolders(folder.substr(0, slash)))
            return err;
    }
    // EEXIST is fine: another process may have made the folder since the stat above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

void bestEffort(int) {}

// shownErr is the error printed in brackets, err the one that picks the advice. They differ for a
// folder in the file's place: the reason already says so, so shownErr is 0, while EISDIR still
// brings the advice to move it.
std::string message(const std::string& path, const std::string& what, int shownErr, int err) {
    std::string m = fill(translate("vadazu", "Settings not saved: %1: %2"), {path, what});
    if (shownErr != 0)
        m += " (" + errnoText(shownErr) + ")";
    m += ".";
    const std::string hint = advice(err);
    if (!hint.empty())
        m += " " + hint;
    m += " " + translate("vadazu", "The settings file was not changed.");
    return m;
}

// ---- replaceFile, step by step

// A step of a save that failed: what could not be done, and the errno behind it (0 for none).
struct StepFailure {
    std::string what;
    int err;
};
using Step = std::optional<StepFailure>;
using StepHook = std::function<int(SaveStep)>;

// The file a save replaces.
struct Target {
    std::string path;
    bool exists = false;
    // Filled in only when exists is true; keepModeAndOwner takes the old mode and owner from it.
    struct stat st {};
};

// Finds the file behind `path` (the one a symbolic link leads to, so the link keeps working)
// and refuses what a save must not replace.
Step examine(const std::string& path, Target& target) {
    target.path = path;
    struct stat ls {};
    if (::lstat(path.c_str(), &ls) != 0) {
        // Kept at once, because the calls that build the message may change errno. ENOENT is no
        // failure here: the save then creates the file.
        const int err = errno;
        if (err == ENOENT)
            return std::nullopt;
        return StepFailure{translate("vadazu", "cannot examine it"), err};
    }
    if (S_ISLNK(ls.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            const int err = errno;
            if (err == ENOENT) {
                return StepFailure{
                    translate("vadazu", "it is a symbolic link to a file that does not exist"), 0};
            }
            return StepFailure{translate("vadazu", "cannot follow the symbolic link"), err};
        }
        target.path = real;
        std::free(real);
    }
    // The lstat above may have described the link itself; this one describes the file that will be
    // replaced.
    if (::stat(target.path.c_str(), &target.st) != 0) {
        const int err = errno;
        return StepFailure{translate("vadazu", "cannot examine it"), err};
    }
    target.exists = true;
    if (S_ISDIR(target.st.st_mode))
        return StepFailure{translate("vadazu", "it is a folder, not a file"), EISDIR};
    if (!S_ISREG(target.st.st_mode))
        return StepFailure{translate("vadazu", "it is not a regular file"), 0};
    // Renaming would get past a read-only file; the operator made it so for a reason.
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        const int err = errno;
        return StepFailure{translate("vadazu", "the file is read-only"), err};
    }
    return std::nullopt;
}

// The new file, beside the one it replaces.
struct TempFile {
    std::string path;
    int fd = -1;
};

// A name no other save (of this process or another) uses.
Step createTemp(const std::string& folder, const std::string& name, const StepHook& hook,
                TempFile& temp) {
    const auto cannot = [&](int err) {
        return StepFailure{
            fill(translate("vadazu", "cannot create a new file in the folder %1"), {folder}), err};
    };
    if (const int err = hook(SaveStep::CreateTemp))
        return StepFailure{translate("vadazu", "cannot create a new file"), err};
    for (int attempt = 0; attempt < 100 && temp.fd < 0; ++attempt) {
        // The new file lies in the target's own folder because rename works only within one file
        // system. For b.ini in /a, process 1234 tries /a/.b.ini.1234-0.tmp first.
        temp.path = folder + "/." + name + "." + std::to_string(::getpid()) + "-" +
                    std::to_string(tempCounter.fetch_add(1)) + ".tmp";
        // O_EXCL makes the open fail on a name already taken, such as one left by an earlier
        // process with the same id, and the next number is tried. Any other error ends the
        // attempts.
        temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temp.fd < 0 && errno != EEXIST)
            return cannot(errno);
    }
    if (temp.fd < 0)
        return cannot(EEXIST);
    return std::nullopt;
}

void keepModeAndOwner(int fd, const struct stat& old) {
    // Best effort: only the owner or root can set these, and a save must not fail on it.
    bestEffort(::fchmod(fd, old.st_mode & 07777));
    bestEffort(::fchown(fd, old.st_uid, old.st_gid));
}

// Writes the bytes (in two halves, so a test can stop a save in the middle), flushes them to
// the disk and closes the file.
Step writeAndSync(TempFile& temp, std::string_view bytes, const StepHook& hook) {
    const auto cannot = [](int err) {
        return StepFailure{translate("vadazu", "cannot write the new file"), err};
    };
    const std::size_t half = bytes.size() / 2;
    if (const int err = hook(SaveStep::WriteHalf))
        return cannot(err);
    if (!writeAll(temp.fd, bytes.data(), half))
        return cannot(errno);
    if (const int err = hook(SaveStep::WriteRest))
        return cannot(err);
    if (!writeAll(temp.fd, bytes.data() + half, bytes.size() - half))
        return cannot(errno);
    if (const int err = hook(SaveStep::Sync))
        return cannot(err);
    // Must come before the rename: otherwise a power cut could leave the new name on a file whose
    // bytes never reached the disk.
    if (::fsync(temp.fd) != 0)
        return cannot(errno);
    const int closed = ::close(temp.fd);
    // Cleared even when close failed, so that abandon() does not close the number again, which
    // another thread may have been given by then.
    temp.fd = -1;
    if (closed != 0)
        return cannot(errno);
    return std::nullopt;
}

Step renameOver(const TempFile& temp, const std::string& target, const StepHook& hook) {
    if (const int err = hook(SaveStep::Rename))
        return StepFailure{translate("vadazu", "cannot replace the file"), err};
    // rename swaps the name in one step: a program opening the path gets the old file or the new
    // one, and one that has the old file open keeps reading it.
    if (::rename(temp.path.c_str(), target.c_str()) != 0) {
        const int err = errno;
        return StepFailure{translate("vadazu", "cannot replace the file"), err};
    }
    return std::nullopt;
}

// A save that failed leaves no new file behind.
void abandon(TempFile& temp) {
    if (temp.fd >= 0)
        ::close(temp.fd);
    temp.fd = -1;
    ::unlink(temp.path.c_str());
}

// The new file is complete and in place; a folder that cannot be flushed (some file systems
// refuse) only makes the rename less certain to survive a power cut.
void syncFolder(const std::string& folder, const StepHook& hook) {
    // The hook's result is ignored, as the new file is already in place.
    hook(SaveStep::SyncFolder);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        bestEffort(::fsync(dirFd));
        ::close(dirFd);
    }
}

}  // namespace

void allowCreatingFolderOf(const std::string& path) {
    std::string folder;
    std::string name;
    splitPath(path, folder, name);
    const std::lock_guard lock(creatableMutex);
    creatableFolders.insert(folder);
}

std::string saveFailedMessage(const std::string& path, const std::string& what, int err) {
    return message(path, what, err, err);
}

std::string saveRefusedMessage(const std::string& path, const FileRead& unreadable) {
    // A folder or a link to nowhere is plain; a read error needs saying what was tried.
    if (unreadable.err == 0 || unreadable.err == EISDIR) {
        return message(path, unreadable.reason, 0, unreadable.err);
    }
    return message(
        path, translate("vadazu", "it cannot be read, and replacing it would lose what it holds"),
        unreadable.err, unreadable.err);
}

FileRead readWholeFile(const std::string& path) {
    // Non-blocking, so that a FIFO put in place of the file cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        struct stat ls {};
        // open follows links, so ENOENT can also mean a link to nowhere; lstat looks at the link
        // itself. Only a path with nothing there counts as a missing file.
        if (err == ENOENT && ::lstat(path.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode)) {
            return unreadable(
                translate("vadazu", "it is a symbolic link to a file that does not exist"), 0);
        }
        if (err == ENOENT)
            return FileRead{};
        return unreadable(err);
    }
    FileRead r;
    struct stat st {};
    // Asks about the open file rather than the path, so the checks and the read concern the same
    // file.
    if (::fstat(fd, &st) != 0) {
        r = unreadable(errno);
    } else if (S_ISDIR(st.st_mode)) {
        r = unreadable(translate("vadazu", "it is a folder, not a file"), EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        r = unreadable(translate("vadazu", "it is not a regular file"), 0);
    } else if (static_cast<std::size_t>(st.st_size) > kMaxSettingsFileBytes) {
        r = unreadable(
            fill(translate("vadazu", "it is too large (%1 bytes)"), {std::to_string(st.st_size)}),
            0);
    } else {
        r.state = FileRead::State::Read;
        r.bytes.reserve(static_cast<std::size_t>(st.st_size));
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                r = unreadable(errno);
                break;
            }
            if (n == 0)
                break;
            r.bytes.append(chunk, static_cast<std::size_t>(n));
            // Checked again while reading, because the file may have grown since fstat. A file of
            // exactly the limit is still accepted.
            if (r.bytes.size() > kMaxSettingsFileBytes) {
                r = unreadable(translate("vadazu", "it is too large"), 0);
                break;
            }
        }
    }
    ::close(fd);
    return r;
}

SaveResult replaceFile(const std::string& path, std::string_view bytes, const SaveHooks& hooks) {
    const auto failed = [&](const StepFailure& f) {
        return SaveResult{false, saveFailedMessage(path, f.what, f.err)};
    };
    const StepHook hook = [&](SaveStep step) {
        return hooks.beforeStep ? hooks.beforeStep(step) : 0;
    };

    Target target;
    if (const Step f = examine(path, target))
        return failed(*f);
    std::string folder;
    std::string name;
    splitPath(target.path, folder, name);
    if (!target.exists && mayCreate(folder)) {
        if (const int err = makeFolders(folder))
            return failed(
                {fill(translate("vadazu", "cannot create the folder %1"), {folder}), err});
    }

    TempFile temp;
    if (const Step f = createTemp(folder, name, hook, temp))
        return failed(*f);
    // Done while the new file is still empty, so that the old mode, where it can be set, applies
    // before the first byte is written.
    if (target.exists)
        keepModeAndOwner(temp.fd, target.st);
    Step f = writeAndSync(temp, bytes, hook);
    if (!f)
        f = renameOver(temp, target.path, hook);
    if (f) {
        abandon(temp);
        return failed(*f);
    }
    // Returns no failure on purpose: the messages end by saying that the file was not changed,
    // which no longer holds after the rename.
    syncFolder(folder, hook);
    return {};
}

}  // namespace vadazu
