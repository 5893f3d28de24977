#pragma once
// The settings file as the keying thread sees it; the settings layer implements it.

namespace vadazu {

class Keyer;

enum class LoadForm { StartUp, AfterSettingsWindow };

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // Reads the file into the keyer state and the main window's displays.
    virtual void LoadSettings(Keyer& keyer, LoadForm form) = 0;
    // Keeps the serial number at once, so that a crash loses no contact number. Returns
    // without waiting for the disk.
    virtual void SaveSerialNumber(int /*number*/) {}
};

}  // namespace vadazu
