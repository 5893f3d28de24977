#include "settings/IniSettingsStore.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/Keyer.h"
#include "engine/Translate.h"

namespace vadazu {

namespace {
// A file held by another program is tried again this often.
constexpr std::chrono::seconds kRetryHeld{1};
constexpr std::chrono::milliseconds kSerialLockWait{200};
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
    // The window saves only whole numbers, but the values it hands on are the file's when the
    // file changed behind it.
    const std::optional<std::int64_t> hz = wholeNumber(saved->frequency);
    if (hz && *hz >= kMinFrequencyHz && *hz <= kMaxFrequencyHz)
        s.frequencyHz = static_cast<int>(*hz);
    s.messages = saved->messages;
    s.callsign = saved->callsign;
    s.operatorName = saved->operatorName;
    s.qth = saved->qth;
    keyer.SettingsWindowClosed(s);
}

}  // namespace vadazu
