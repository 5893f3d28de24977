/*
 * Reads a whole file into memory for sending, refusing what could block, never end or grow too
 * large. The path is opened first and the open descriptor is then examined, so the file checked is
 * the file read. The bytes gather in a local string and reach the caller's text only after the end
 * of the file, so a refusal leaves that text as it was.
 */
#include "platform/TextFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/Translate.h"
#include "platform/Syscalls.h"

namespace vadazu {

namespace {

// Looks at the pending signals without consuming them, so whoever waits for them still receives
// them. If the set cannot be read, the answer is no and reading goes on.
bool stopAsked() {
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) != 0)
        return false;
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
           sigismember(&pending, SIGHUP) == 1;
}

// Whole megabytes by integer division, so a limit between two would be shown rounded down.
std::string limitText() {
    return std::to_string(kMaxSendBytes / (1024 * 1024)) + " MB";
}

std::string tooLarge(const std::string& path) {
    return fill(
        translate("vadazu", "Cannot send %1: it is larger than %2, the most vadazu takes at once."),
        {path, limitText()});
}

}  // namespace

bool readSendFile(const std::string& path, std::string& text, std::string& why) {
    // Non-blocking: opening a named pipe must not wait for a writer before it can be refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = fill(translate("vadazu", "Cannot read %1: %2."), {path, errorText(errno)});
        return false;
    }
    // Closes the descriptor on each return below, failures included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        why = fill(translate("vadazu", "Cannot read %1: %2."), {path, errorText(errno)});
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = fill(translate("vadazu",
                             "Cannot send %1: it is not a regular file, and a device, pipe or "
                             "folder may never end. Save the text to a file and send that."),
                   {path});
        return false;
    }
    if (static_cast<std::size_t>(info.st_size) > kMaxSendBytes) {
        why = tooLarge(path);
        return false;
    }
    // The type is known to be regular by now, so the flag needed only for opening is taken off
    // again and the others are kept.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // Asked before each chunk of at most 64 KiB: a blocked signal does not interrupt read(),
        // so EINTR would not report it.
        if (stopAsked()) {
            why = fill(translate("vadazu", "Reading %1 was interrupted."), {path});
            return false;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = fill(translate("vadazu", "Cannot read %1: %2."), {path, errorText(errno)});
            return false;
        }
        if (n == 0)
            break;
        // A file that grows while it is read is bounded too.
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxSendBytes) {
            why = tooLarge(path);
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // The limit covers this file's bytes alone, not what the text already held.
    text += bytes;
    return true;
}

}  // namespace vadazu
