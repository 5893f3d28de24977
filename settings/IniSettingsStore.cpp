#include "settings/IniSettingsStore.h"

#include <string>
#include <utility>

#include "engine/Keyer.h"

namespace vadazu {

void IniSettingsStore::LoadSettings(Keyer& keyer, LoadForm form) {
    flush();
    applySettings(keyer, decideSettings(SettingsFile::read(path_), path_), form);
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

void applySettings(Keyer& keyer, const LoadedSettings& s, LoadForm form) {
    View& view = keyer.view();
    // The boxes show the numbers in use, which is what the file holds when it is sound.
    view.setText(Control::Text1_0, fromAscii(std::to_string(s.speed)));
    keyer.SpinButton1.setValue(s.speed);
    keyer.Speed = s.speed;
    keyer.UnitDelay = unitMsOfSpeed(s.speed);

    view.setText(Control::Text1_1, fromAscii(std::to_string(s.frequencyHz)));
    keyer.SpinButton2.setValue(s.frequencyHz);
    keyer.ToneFrequency = s.frequencyHz;
    if (form == LoadForm::StartUp)
        keyer.ActiveToneFrequency = keyer.ToneFrequency;

    keyer.MessageF = s.messages;
    keyer.Callsign = s.callsign;
    keyer.OperatorName = s.operatorName;

    keyer.setKeying(s.keying);

    keyer.QthShown = s.qth;
    keyer.SerijskiBroj = s.serialNumber;
    keyer.showSerialNumber();

    view.setText(Control::Text8, s.qth);
    view.setText(Control::Text5, keyer.Callsign);
    view.setText(Control::Text7, keyer.OperatorName);

    if (!s.message.empty())
        view.notify(s.message);
}

void afterSettingsWindow(Keyer& keyer, const std::optional<SettingsValues>& saved) {
    if (saved) {
        // The window saves only whole numbers.
        keyer.ToneFrequency = std::stoi(toUtf8(saved->frequency));
        keyer.MessageF = saved->messages;
        keyer.Callsign = saved->callsign;
        keyer.OperatorName = saved->operatorName;
        keyer.Qth = saved->qth;
    }
    keyer.SettingsWindowClosed();
}

}  // namespace vadazu
