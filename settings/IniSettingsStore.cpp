#include "settings/IniSettingsStore.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/Keyer.h"
#include "engine/Translate.h"

namespace vadazu {

namespace {
// A file held by another program is tried again this often.
constexpr std::chrono::seconds kRetryHeld{1};
constexpr std::chrono::milliseconds kSerialLockWait{200};

void closeFollowing(int& changes, int& wake) {
    for (int* fd : {&changes, &wake}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}
}  // namespace

LoadedSettings IniSettingsStore::LoadSettings() {
    LoadedSettings s = decideSettings(SettingsFile::read(path_), path_);
    // A count the file has not taken yet (waiting, being saved, or held back by another
    // program's lock) is still this instance's number: the keying thread never waits for it.
    const std::lock_guard lock(mutex_);
    if (const std::optional<int> newest = pending_ ? pending_ : inFlight_ ? inFlight_ : heldBack_)
        s.serialNumber = laterSerialNumber(s.serialNumber, *newest);
    return s;
}

IniSettingsStore::~IniSettingsStore() {
    finish();
}

void IniSettingsStore::finish() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (saver_.joinable())
        saver_.join();
    if (follower_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
        follower_.join();
    }
    closeFollowing(changes_, wake_);
}

std::string IniSettingsStore::follow() {
    if (follower_.joinable())
        return {};
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path_.substr(0, slash);
    int err = 0;
    changes_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // A save renames a new file over the old one; an editor may write it in place.
    if (changes_ < 0 ||
        ::inotify_add_watch(changes_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        err = errno;
    if (!err) {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0)
            err = errno;
    }
    if (!err) {
        try {
            follower_ = std::thread([this] { followLoop(); });
        } catch (const std::system_error& e) {
            err = e.code().value();
        }
    }
    if (!err)
        return {};
    closeFollowing(changes_, wake_);
    return fill(translate("vadazu",
                          "Cannot follow the settings file %1 (%2): a serial number that another "
                          "vadazu on it counts is seen here only at this one's next count."),
                {path_, systemText(std::strerror(err))});
}

// Wakes only when a file in the settings file's folder was written.
void IniSettingsStore::followLoop() {
    const std::size_t slash = path_.rfind('/');
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::vector<char> events(16 * (sizeof(inotify_event) + NAME_MAX + 1));
    for (;;) {
        pollfd fds[2] = {{changes_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
        bool ours = false;
        for (;;) {
            const ssize_t n = ::read(changes_, events.data(), events.size());
            if (n <= 0)
                break;
            for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
                inotify_event event;
                std::memcpy(&event, events.data() + at, sizeof event);
                const char* eventName = events.data() + at + sizeof event;
                // Events lost: the file may be among them.
                ours = ours || (event.mask & IN_Q_OVERFLOW) != 0 ||
                       (event.len > 0 && name == eventName);
                at += sizeof event + event.len;
            }
        }
        if (ours)
            takeFileNumber();
    }
}

// The file's number is the next one to send: where it is later than this instance's, another
// instance on the file sent this one's already.
void IniSettingsStore::takeFileNumber() {
    const SettingsFile file = SettingsFile::read(path_);
    std::vector<std::string> damaged;
    const int onFile = file.serialNumber(&damaged);
    if (!file.found(SettingsKey::SerijskiBroj) || !damaged.empty())
        return;
    if (onNumberTaken)
        onNumberTaken(onFile);
}

void IniSettingsStore::SaveSerialNumber(int number) {
    {
        const std::lock_guard lock(mutex_);
        pending_ = number;
        if (!saver_.joinable())
            saver_ = std::thread([this] { saveLoop(); });
    }
    changed_.notify_all();
}

void IniSettingsStore::flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !saving_; });
}

// Saves the newest number waiting; one that came meanwhile is saved next. A number waiting
// when the store goes is tried once more before it goes.
void IniSettingsStore::saveLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (heldBack_)
            changed_.wait_for(lock, kRetryHeld, [this] { return pending_ || stopping_; });
        else
            changed_.wait(lock, [this] { return pending_ || stopping_; });
        const std::optional<int> number = pending_ ? pending_ : heldBack_;
        if (!number)
            return;
        pending_.reset();
        const bool last = stopping_;
        const bool wasHeld = heldBack_.has_value();
        saving_ = true;
        inFlight_ = number;
        lock.unlock();
        int written = *number;
        // Briefly: it is tried again every second, and the program ends within a second of
        // SIGTERM, this try and a last one included.
        const SaveResult result =
            vadazu::SaveSerialNumber(path_, *number, &written, kSerialLockWait);
        std::string message;
        if (result) {
            if (wasHeld)
                message = fill(translate("vadazu",
                                         "The settings file %1 is free again: serial number %2 "
                                         "is saved."),
                               {path_, std::to_string(written)});
            if (written != *number && onNumberTaken)
                onNumberTaken(written);
        } else if (result.held && last) {
            message = fill(translate("vadazu",
                                     "The settings file %1 is still held by another program: "
                                     "serial number %2 was not saved."),
                           {path_, std::to_string(*number)});
        } else if (result.held) {
            if (!wasHeld)
                message =
                    result.message + " " +
                    translate("vadazu", "It is saved when the file comes free, or as vadazu ends.");
        } else {
            message = result.message;
        }
        if (!message.empty() && onSaveFailed)
            onSaveFailed(message);
        lock.lock();
        saving_ = false;
        inFlight_.reset();
        if (result.held && !last)
            heldBack_ = *number;
        else
            heldBack_.reset();
        changed_.notify_all();
        if (last && !pending_)
            return;
    }
}

void afterSettingsWindow(Keyer& keyer, const std::optional<SettingsValues>& saved) {
    if (!saved) {
        keyer.SettingsWindowClosed();
        return;
    }
    SavedSettings s;
    static_cast<StationSettings&>(s) = *saved;
    s.messages = saved->messages;
    // The window saves only whole numbers, but the values it hands on are the file's when the
    // file changed behind it.
    const std::optional<std::int64_t> hz = wholeNumber(saved->frequency);
    if (hz && *hz >= kMinFrequencyHz && *hz <= kMaxFrequencyHz)
        s.frequencyHz = static_cast<int>(*hz);
    keyer.SettingsWindowClosed(s);
}

}  // namespace vadazu
