#pragma once
// The settings file as the keying thread sees it; the settings layer implements it.
#include <array>
#include <optional>
#include <string>

#include "engine/KeyerModes.h"
#include "engine/Text.h"

namespace vadazu {

enum class LoadForm { StartUp, AfterSettingsWindow };

// Used for a missing file, and for a speed or frequency that is not a whole number.
inline constexpr int kDefaultSpeed = 140;
inline constexpr int kDefaultFrequencyHz = 700;
// What the main window's spin buttons hold; a speed or frequency in the file outside them is
// replaced.
inline constexpr int kMinSpeed = 1;
inline constexpr int kMaxSpeed = 200;
inline constexpr int kMinFrequencyHz = 100;
inline constexpr int kMaxFrequencyHz = 2000;
// The contest serial number ("Paramet" "SerijskiBroj"): five digits at most. Past the top the
// count starts again at 1.
inline constexpr int kDefaultSerialNumber = 1;
inline constexpr int kMaxSerialNumber = 99999;
inline constexpr int nextSerialNumber(int number) {
    return number >= kMaxSerialNumber ? 1 : number + 1;
}
// The later of two serial numbers on their circle from 1 to kMaxSerialNumber: the one that
// less than half the circle's counts lead to from the other.
inline constexpr int laterSerialNumber(int a, int b) {
    const int ahead = ((a - b) % kMaxSerialNumber + kMaxSerialNumber) % kMaxSerialNumber;
    return ahead < kMaxSerialNumber / 2 ? a : b;
}

// The settings the keyer takes from the file and the settings window shows, alike: a key read
// the same way for both has its field here.
struct StationSettings {
    Text callsign;
    Text operatorName;
    Text qth;
    KeyingSettings keying;
    int serialNumber = kDefaultSerialNumber;
};

// What LoadSettings puts into the keyer, decided from the file. A speed or frequency that is
// missing, empty, not a whole number or outside the spin limits is replaced (the nearest limit,
// or the default), and `message` tells the operator, once, which key held what and what is
// used. A missing file is a first start: defaults, no message.
struct LoadedSettings : StationSettings {
    int speed = kDefaultSpeed;
    int frequencyHz = kDefaultFrequencyHz;
    std::array<Text, 6> messages;  // MessageF1 ... MessageF6
    std::string message;
};

// What the settings window's save button wrote, as the keyer takes it before the file is read
// back.
struct SavedSettings : StationSettings {
    // None for a text that is no whole number (the file changed by hand behind the window): the
    // load that follows decides.
    std::optional<int> frequencyHz;
    std::array<Text, 6> messages;
};

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // Reads the file: the settings with their defaults, and the message about a damaged one.
    virtual LoadedSettings LoadSettings() = 0;
    // Keeps the serial number at once, so that a crash loses no contact number. Returns
    // without waiting for the disk.
    virtual void SaveSerialNumber(int /*number*/) {}
};

}  // namespace vadazu
