#pragma once
// Paramet.ini as the program uses it: the readers of its keys, what LoadSettings makes of
// them, SaveSettings, and the devices section "Uredjaji". No Qt; safe to call from any
// thread (nothing here is shared but the file, and a save replaces it whole).
//
// Text: the file's bytes are taken as UTF-8, and a byte that is not part of valid UTF-8 as the
// Latin-1 character of that value, so every file loads and nothing is lost. Buffer sizes count
// those characters. A load never writes. A save writes UTF-8, but a key whose value is unchanged
// keeps its bytes (and its line) as they were, and a save that changes nothing leaves the file
// untouched, so a file written in another character set survives being opened and saved.
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/KeyerModes.h"
#include "engine/SettingsStore.h"
#include "engine/Text.h"
#include "settings/SafeFile.h"

namespace vadazu {

// How long a save tries the file's lock, which another program may hold (a reader of the
// file can), before it gives up and says so.
inline constexpr std::chrono::milliseconds kSettingsLockWait{1000};

// Every key of Paramet.ini the program knows, in the order of its row in the key table
// (SettingsFile.cpp), which says how it reads and when it is saved. The settings window's eleven
// boxes (speed, tone, six messages, callsign, name, location) come first, as its save writes
// them.
enum class SettingsKey {
    Brzina,
    Frekvenc,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    Pozznak,
    Operator,
    QTH,
    LPT1,
    LPT2,
    LPT3,
    Ton,
    Zapis,
    Taster,
    Tezina,
    Razmak,
    Zamena,
    PTTzadrska,
    PTTnapred,
    Mreza,
    MrezaDozvoljeni,
    Rucica,
    SerijskiBroj,
    Count
};

// Read buffer sizes in characters; a read returns at most size - 1. Operator name and location
// come back with the 15 characters the settings window lets one type.
inline constexpr std::size_t kSpeedBufferSize = 10;
inline constexpr std::size_t kFrequencyBufferSize = 10;
inline constexpr std::size_t kMessageBufferSize = 42;
inline constexpr std::size_t kCallsignBufferSize = 20;
inline constexpr std::size_t kOperatorBufferSize = 16;
inline constexpr std::size_t kQthBufferSize = 16;

// A message read twice: the first read's buffer, which the settings window shows (up to 41
// characters), and the exact message that LoadSettings loads (up to 40).
struct MessageRead {
    Text profileBuffer;
    Text trimmedValue;
    int valueEnd = 0;  // FindValueEnd's answer, 0 when the first 41 characters are all blanks
};

// The last position (1 to 41) of `buffer` that is not a blank; the terminator (code 0) counts
// as not blank. 0 when there is none. `buffer` is a first read: value, terminator, blanks.
int FindValueEnd(const Text& buffer);

// Section "Uredjaji", read at start-up; each key's default is its row's in the key table.
struct DeviceSettings {
    std::array<std::string, 3> lpt;  // LPT1 ... LPT3
    std::string ton;
    std::string zapis;  // keying record file; empty for none
    // The logger control port, ADDRESS:PORT; empty turns it off.
    std::string mreza;
    // Source addresses a control port on a non-loopback address obeys, comma-separated.
    std::string mrezaDozvoljeni;
    // Where the paddle is: port, keyboard or serial:/dev/...; checked where it is used.
    std::string rucica;
};

// The file read and parsed once; the readers answer from it.
class SettingsFile {
  public:
    static SettingsFile read(const std::string& iniPath);
    // Contents that did not come from a file (checks and tools).
    static SettingsFile fromContents(std::string_view bytes);

    FileRead::State state() const { return state_; }
    // Why the file could not be read (state Unreadable).
    const std::string& readProblem() const { return problem_; }
    bool found(SettingsKey key) const { return raw(key).has_value(); }
    // The key's value as the file holds it (trimmed, unquoted); none where it is missing.
    const std::optional<std::string>& raw(SettingsKey key) const {
        return raw_[static_cast<std::size_t>(key)];
    }

    Text ReadSpeed() const;
    Text ReadFrequency() const;
    MessageRead ReadMessage(int number) const;  // 1 ... 6: "F1-Vadazu" ... "F6-Vadazu"
    Text ReadCallsign() const;
    Text ReadOperator() const;
    Text ReadQth() const;
    // Trimmed, with the defaults for missing or empty values; device names are not checked here.
    DeviceSettings devices() const;
    // Section "Tastovanje": a missing or empty key is its default; a value that is not one the
    // key takes is replaced (the nearest limit, or the default) and a line added to `problems`.
    KeyingSettings keying(std::vector<std::string>* problems = nullptr) const;
    // "SerijskiBroj": missing or empty is 1; a value that is not a whole number from 1 to
    // kMaxSerialNumber is replaced (the nearest limit, or 1) and a line added to `problems`.
    int serialNumber(std::vector<std::string>* problems = nullptr) const;

  private:
    void parse(std::string_view bytes);
    Text single(SettingsKey key, std::size_t size) const;

    FileRead::State state_ = FileRead::State::Missing;
    std::string problem_;
    std::array<std::optional<std::string>, static_cast<std::size_t>(SettingsKey::Count)> raw_;
};

// What LoadSettings puts into the keyer (engine/SettingsStore.h), decided from the file.
LoadedSettings decideSettings(const SettingsFile& file, const std::string& iniPath);

// The settings window's values: read for its boxes, and saved from them. Speed and frequency
// are the boxes' texts, the messages their first reads; the rest as the keyer takes them.
struct SettingsValues : StationSettings {
    Text speed;      // "Brzina"
    Text frequency;  // "Frekvenc"
    std::array<Text, 6> messages;
};

// Each box as its reader fills it (the messages as the first read leaves them); a speed or
// frequency that is missing, or a file that is missing or unreadable, as the value in use.
SettingsValues readSettingsWindowValues(const std::string& iniPath);
SettingsValues readSettingsWindowValues(const SettingsFile& file);

// Writes the settings window's keys: its eleven boxes ("F1-vadazu" ... spelled with a small
// v), the serial number and the keys of section "Tastovanje", and commits them at once. A keying
// key that the file does not hold is written only when its value is not the default, so a file of
// today comes back as it was. Fails with a message for the operator, leaving the file as it was.
SaveResult SaveSettings(const std::string& iniPath, const SettingsValues& values,
                        const SaveHooks& hooks = {});
// The save of a window that loaded `loaded`: writes only the values edited since (those that
// differ from `loaded`), so a second instance's save never takes back what another saved. Holds
// a lock on the file (flock) from its read to its rename, so two saves never interleave. When
// the file changed behind the window, the save goes on and `note` says so. A lock that another
// program holds for longer than a moment fails the save with `held`.
SaveResult SaveEditedSettings(const std::string& iniPath, const SettingsValues& values,
                              const SettingsValues& loaded, std::string& note,
                              const SaveHooks& hooks = {});

// Writes "SerijskiBroj" alone after a count to `number`, under the same lock as
// SaveEditedSettings: the later of `number` and the one after the file's (another instance on
// the file counted further), so the file never goes back and no number is taken twice.
// `written` gets the number written. A lock held by another program fails with `held`.
SaveResult SaveSerialNumber(const std::string& iniPath, int number, int* written = nullptr,
                            std::chrono::milliseconds lockWait = kSettingsLockWait,
                            const SaveHooks& hooks = {});

DeviceSettings readDeviceSettings(const std::string& iniPath);

// Paramet.ini in the folder of the running program.
std::string iniPathBesideProgram();

}  // namespace vadazu
