#pragma once
// The keyer's settings store: Paramet.ini at a fixed path.
#include <optional>
#include <string>

#include "engine/SettingsStore.h"
#include "settings/SettingsFile.h"

namespace vadazu {

class IniSettingsStore : public SettingsStore {
  public:
    explicit IniSettingsStore(std::string iniPath) : path_(std::move(iniPath)) {}

    // Reads the file once and sets the keyer state and the main window's displays; runs on the
    // keying thread (at start-up before it starts).
    void LoadSettings(Keyer& keyer, LoadForm form) override;

    DeviceSettings readDeviceSettings() const { return vadazu::readDeviceSettings(path_); }

    const std::string& path() const { return path_; }

  private:
    const std::string path_;
};

// LoadSettings once the file has been read: speed (Text1(0), SpinButton1, Speed, UnitDelay),
// frequency (Text1(1), SpinButton2, ToneFrequency, and ActiveToneFrequency at start-up only),
// the six messages, callsign and operator name, then Text8, Text5, Text7; then the message
// about a damaged setting, if there is one.
void applySettings(Keyer& keyer, const LoadedSettings& settings, LoadForm form);

// The settings window has closed, `saved` holding its values when its save button wrote them:
// they reach the keyer state, then LoadSettings reads the file back as a whole. Runs on the
// keying thread.
void afterSettingsWindow(Keyer& keyer, const std::optional<SettingsValues>& saved);

}  // namespace vadazu
