#include "settings/IniSettingsStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/Keyer.h"

namespace vadazu {

LoadedSettings IniSettingsStore::LoadSettings() {
    flush();
    return decideSettings(SettingsFile::read(path_), path_);
}

IniSettingsStore::~IniSettingsStore() {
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
// when the store goes is saved before it goes.
void IniSettingsStore::saveLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_)
            return;
        const int number = *std::exchange(pending_, std::nullopt);
        saving_ = true;
        lock.unlock();
        const SaveResult result = vadazu::SaveSerialNumber(path_, number);
        if (!result && onSaveFailed)
            onSaveFailed(result.message);
        lock.lock();
        saving_ = false;
        changed_.notify_all();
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
