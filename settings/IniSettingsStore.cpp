#include "settings/IniSettingsStore.h"

#include <string>

#include "engine/Keyer.h"

namespace vadazu {

void IniSettingsStore::LoadSettings(Keyer& keyer, LoadForm form) {
    applySettings(keyer, decideSettings(SettingsFile::read(path_), path_), form);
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
