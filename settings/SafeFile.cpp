#include "settings/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "engine/Translate.h"

namespace vadazu {

namespace {

std::string errnoText(int err) {
    return std::strerror(err);
}

FileRead unreadable(std::string reason, int err) {
    FileRead r;
    r.state = FileRead::State::Unreadable;
    r.reason = std::move(reason);
    r.err = err;
    return r;
}

FileRead unreadable(int err) {
    return unreadable(std::strerror(err), err);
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
    const std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (const int err = makeFolders(folder.substr(0, slash)))
            return err;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

void bestEffort(int) {}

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
    const auto fail = [&](const std::string& what, int err) {
        return SaveResult{false, saveFailedMessage(path, what, err)};
    };
    const auto hook = [&](SaveStep step) { return hooks.beforeStep ? hooks.beforeStep(step) : 0; };

    std::string target = path;
    struct stat st {};
    bool exists = false;
    struct stat ls {};
    if (::lstat(path.c_str(), &ls) == 0) {
        if (S_ISLNK(ls.st_mode)) {
            // Replace the file the link leads to, so the link keeps working.
            char* real = ::realpath(path.c_str(), nullptr);
            if (real == nullptr) {
                const int err = errno;
                if (err == ENOENT) {
                    return fail(
                        translate("vadazu", "it is a symbolic link to a file that does not exist"),
                        0);
                }
                return fail(translate("vadazu", "cannot follow the symbolic link"), err);
            }
            target = real;
            std::free(real);
        }
        if (::stat(target.c_str(), &st) != 0)
            return fail(translate("vadazu", "cannot examine it"), errno);
        exists = true;
        if (S_ISDIR(st.st_mode))
            return fail(translate("vadazu", "it is a folder, not a file"), EISDIR);
        if (!S_ISREG(st.st_mode))
            return fail(translate("vadazu", "it is not a regular file"), 0);
        // Renaming would get past a read-only file; the operator made it so for a reason.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return fail(translate("vadazu", "the file is read-only"), errno);
        }
    } else if (errno != ENOENT) {
        return fail(translate("vadazu", "cannot examine it"), errno);
    }

    std::string folder;
    std::string name;
    splitPath(target, folder, name);

    if (!exists && mayCreate(folder)) {
        if (const int err = makeFolders(folder))
            return fail(fill(translate("vadazu", "cannot create the folder %1"), {folder}), err);
    }

    std::string temp;
    int fd = -1;
    if (const int err = hook(SaveStep::CreateTemp))
        return fail(translate("vadazu", "cannot create a new file"), err);
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + name + "." + std::to_string(::getpid()) + "-" +
               std::to_string(tempCounter.fetch_add(1)) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return fail(
                fill(translate("vadazu", "cannot create a new file in the folder %1"), {folder}),
                errno);
        }
    }
    if (fd < 0)
        return fail(
            fill(translate("vadazu", "cannot create a new file in the folder %1"), {folder}),
            EEXIST);

    const auto abandon = [&](const std::string& what, int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        return fail(what, err);
    };
    if (exists) {
        // Best effort: only the owner or root can set these, and a save must not fail on it.
        bestEffort(::fchmod(fd, st.st_mode & 07777));
        bestEffort(::fchown(fd, st.st_uid, st.st_gid));
    }

    const std::size_t half = bytes.size() / 2;
    if (const int err = hook(SaveStep::WriteHalf))
        return abandon(translate("vadazu", "cannot write the new file"), err);
    if (!writeAll(fd, bytes.data(), half))
        return abandon(translate("vadazu", "cannot write the new file"), errno);
    if (const int err = hook(SaveStep::WriteRest))
        return abandon(translate("vadazu", "cannot write the new file"), err);
    if (!writeAll(fd, bytes.data() + half, bytes.size() - half)) {
        return abandon(translate("vadazu", "cannot write the new file"), errno);
    }
    if (const int err = hook(SaveStep::Sync))
        return abandon(translate("vadazu", "cannot write the new file"), err);
    if (::fsync(fd) != 0)
        return abandon(translate("vadazu", "cannot write the new file"), errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(translate("vadazu", "cannot write the new file"), errno);

    if (const int err = hook(SaveStep::Rename))
        return abandon(translate("vadazu", "cannot replace the file"), err);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return abandon(translate("vadazu", "cannot replace the file"), errno);
    }

    // The new file is complete and in place; a folder that cannot be flushed (some file
    // systems refuse) only makes the rename less certain to survive a power cut.
    hook(SaveStep::SyncFolder);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        bestEffort(::fsync(dirFd));
        ::close(dirFd);
    }
    return {};
}

}  // namespace vadazu
