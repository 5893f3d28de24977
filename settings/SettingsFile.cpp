#include "settings/SettingsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/Translate.h"
#include "settings/Profile.h"

namespace vadazu {

namespace {

struct KeyName {
    std::string_view section;
    std::string_view read;   // as the readers spell it
    std::string_view write;  // as SaveSettings spells it
};

constexpr std::array<KeyName, static_cast<std::size_t>(SettingsKey::Count)> kKeys{{
    {"Paramet", "Brzina", "Brzina"},
    {"Paramet", "Frekvenc", "Frekvenc"},
    {"F-vadazu", "F1-Vadazu", "F1-vadazu"},
    {"F-vadazu", "F2-Vadazu", "F2-vadazu"},
    {"F-vadazu", "F3-Vadazu", "F3-vadazu"},
    {"F-vadazu", "F4-Vadazu", "F4-vadazu"},
    {"F-vadazu", "F5-Vadazu", "F5-vadazu"},
    {"F-vadazu", "F6-Vadazu", "F6-vadazu"},
    {"Ident", "Pozznak", "Pozznak"},
    {"Ident", "Operator", "Operator"},
    {"Ident", "QTH", "QTH"},
    {"Uredjaji", "LPT1", ""},
    {"Uredjaji", "LPT2", ""},
    {"Uredjaji", "LPT3", ""},
    {"Uredjaji", "Ton", ""},
    {"Uredjaji", "Zapis", ""},
    {"Tastovanje", "Taster", "Taster"},
    {"Tastovanje", "Tezina", "Tezina"},
    {"Tastovanje", "Razmak", "Razmak"},
    {"Tastovanje", "Zamena", "Zamena"},
    {"Tastovanje", "PTTzadrska", "PTTzadrska"},
    {"Tastovanje", "PTTnapred", "PTTnapred"},
    {"Uredjaji", "Mreza", ""},
    {"Uredjaji", "MrezaDozvoljeni", ""},
    {"Uredjaji", "Rucica", ""},
    {"Paramet", "SerijskiBroj", "SerijskiBroj"},
}};

constexpr std::size_t kSavedKeys = 11;
constexpr std::size_t kKeyingKeys = 6;
constexpr std::size_t kFirstKeyingKey = static_cast<std::size_t>(SettingsKey::Taster);

std::size_t index(SettingsKey k) {
    return static_cast<std::size_t>(k);
}

// The text before the terminator of a read with buffer size `size`.
Text cut(Text value, std::size_t size) {
    const std::size_t room = size == 0 ? 0 : size - 1;
    if (value.size() > room)
        value.resize(room);
    return value;
}

// A value for a message to the operator: control characters written as \xNN.
std::string shown(const Text& t) {
    std::string out;
    for (char32_t c : t) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += toUtf8(Text(1, c));
        }
    }
    return out;
}

struct NumberRule {
    SettingsKey key;
    int min;
    int max;
    int fallback;
};

constexpr NumberRule kSpeedRule{SettingsKey::Brzina, kMinSpeed, kMaxSpeed, kDefaultSpeed};
constexpr NumberRule kFrequencyRule{SettingsKey::Frekvenc, kMinFrequencyHz, kMaxFrequencyHz,
                                    kDefaultFrequencyHz};

int decideNumber(const NumberRule& rule, bool present, const Text& found,
                 std::vector<std::string>& problems) {
    const std::string name =
        fill("%1 (%2)", {rule.key == SettingsKey::Brzina ? translate("vadazu", "speed")
                                                         : translate("vadazu", "frequency"),
                         kKeys[index(rule.key)].read});
    const std::string use = std::to_string(rule.fallback);
    if (!present) {
        problems.push_back(fill(translate("vadazu", "%1 is missing: using %2"), {name, use}));
        return rule.fallback;
    }
    const std::optional<std::int64_t> n = wholeNumber(found);
    if (!n) {
        problems.push_back(
            found.empty() ? fill(translate("vadazu", "%1 is empty: using %2"), {name, use})
                          : fill(translate("vadazu", "%1 is \"%2\", not a whole number: using %3"),
                                 {name, shown(found), use}));
        return rule.fallback;
    }
    if (*n < rule.min || *n > rule.max) {
        const int used = static_cast<int>(std::clamp<std::int64_t>(*n, rule.min, rule.max));
        problems.push_back(fill(translate("vadazu", "%1 is %2, outside %3 to %4: using %5"),
                                {name, shown(found), std::to_string(rule.min),
                                 std::to_string(rule.max), std::to_string(used)}));
        return used;
    }
    return static_cast<int>(*n);
}

}  // namespace

int FindValueEnd(const Text& buffer) {
    int valueEnd = 0;
    const std::size_t last = std::min<std::size_t>(buffer.size(), kMessageBufferSize - 1);
    for (std::size_t p = 1; p <= last; ++p) {
        if (buffer[p - 1] != U' ')
            valueEnd = static_cast<int>(p);
    }
    return valueEnd;
}

SettingsFile SettingsFile::read(const std::string& iniPath) {
    FileRead r = readWholeFile(iniPath);
    SettingsFile f;
    f.state_ = r.state;
    f.problem_ = std::move(r.reason);
    if (r.state == FileRead::State::Read)
        f.parse(r.bytes);
    return f;
}

SettingsFile SettingsFile::fromContents(std::string_view bytes) {
    SettingsFile f;
    f.state_ = FileRead::State::Read;
    f.parse(bytes);
    return f;
}

void SettingsFile::parse(std::string_view bytes) {
    std::array<profile::Query, kKeys.size()> queries;
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        queries[i] = {kKeys[i].section, kKeys[i].read};
    std::vector<std::optional<std::string>> values = profile::findValues(bytes, queries);
    std::move(values.begin(), values.end(), raw_.begin());
}

Text SettingsFile::single(SettingsKey key, std::size_t size) const {
    const auto& r = raw(key);
    return cut(r ? fromBytes(*r) : Text(), size);
}

Text SettingsFile::ReadSpeed() const {
    return single(SettingsKey::Brzina, kSpeedBufferSize);
}

Text SettingsFile::ReadFrequency() const {
    return single(SettingsKey::Frekvenc, kFrequencyBufferSize);
}

Text SettingsFile::ReadCallsign() const {
    return single(SettingsKey::Pozznak, kCallsignBufferSize);
}

Text SettingsFile::ReadOperator() const {
    return single(SettingsKey::Operator, kOperatorBufferSize);
}

Text SettingsFile::ReadQth() const {
    return single(SettingsKey::QTH, kQthBufferSize);
}

MessageRead SettingsFile::ReadMessage(int number) const {
    if (number < 1 || number > 6)
        return {};
    const auto key = static_cast<SettingsKey>(index(SettingsKey::F1) + std::size_t(number - 1));
    const auto& r = raw(key);
    const Text value = r ? fromBytes(*r) : Text();

    MessageRead m;
    // First read: the buffer holds the value, the terminator, then blanks.
    m.profileBuffer = cut(value, kMessageBufferSize);
    Text buffer(kMessageBufferSize, U' ');
    std::copy(m.profileBuffer.begin(), m.profileBuffer.end(), buffer.begin());
    buffer[m.profileBuffer.size()] = U'\0';
    m.valueEnd = FindValueEnd(buffer);
    // Second read with size ValueEnd, then its terminator dropped. With no non-blank among
    // the first 41 characters there is no end to read up to: the message is empty.
    if (m.valueEnd > 0)
        m.trimmedValue = cut(value, static_cast<std::size_t>(m.valueEnd));
    // A value longer than the 40 characters a message holds is cut there, never shorter: the
    // second read alone would also drop the 40th character when the 41st is a blank.
    if (m.valueEnd > 0 && value.size() > kMessageBufferSize - 2)
        m.trimmedValue = value.substr(0, kMessageBufferSize - 2);
    return m;
}

DeviceSettings SettingsFile::devices() const {
    DeviceSettings d;
    const auto take = [&](SettingsKey key, std::string& into) {
        const auto& r = raw(key);
        if (r && !r->empty())
            into = *r;
    };
    take(SettingsKey::LPT1, d.lpt[0]);
    take(SettingsKey::LPT2, d.lpt[1]);
    take(SettingsKey::LPT3, d.lpt[2]);
    take(SettingsKey::Ton, d.ton);
    take(SettingsKey::Zapis, d.zapis);
    // Here an empty value is a choice: no control port.
    if (const auto& r = raw(SettingsKey::Mreza))
        d.mreza = *r;
    take(SettingsKey::MrezaDozvoljeni, d.mrezaDozvoljeni);
    take(SettingsKey::Rucica, d.rucica);
    return d;
}

KeyingSettings SettingsFile::keying(std::vector<std::string>* problems) const {
    KeyingSettings k;
    const auto complain = [&](SettingsKey key, const std::string& value, const std::string& what,
                              const std::string& used) {
        if (problems)
            problems->push_back(
                fill(translate("vadazu", "%1 is \"%2\", %3: using %4"),
                     {kKeys[index(key)].read, shown(fromBytes(value)), what, used}));
    };
    const auto present = [&](SettingsKey key) -> const std::string* {
        const auto& r = raw(key);
        return r && !r->empty() ? &*r : nullptr;
    };
    // A whole number within limits; outside them, the nearest limit. Not a number: `fallback`.
    const auto number = [&](SettingsKey key, int min, int max, int& into,
                            const std::string& fallback) {
        const std::string* v = present(key);
        if (!v)
            return;
        const std::optional<std::int64_t> n = wholeNumber(fromBytes(*v));
        if (!n) {
            complain(key, *v, translate("vadazu", "not a whole number"), fallback);
            return;
        }
        into = static_cast<int>(std::clamp<std::int64_t>(*n, min, max));
        if (*n < min || *n > max)
            complain(key, *v,
                     fill(translate("vadazu", "outside %1 to %2"),
                          {std::to_string(min), std::to_string(max)}),
                     std::to_string(into));
    };
    if (const std::string* v = present(SettingsKey::Taster)) {
        if (const auto mode = paddleModeNamed(*v)) {
            k.mode = *mode;
        } else {
            complain(
                SettingsKey::Taster, *v,
                translate("vadazu", "not one of single, iambic-a, iambic-b, ultimatic, straight"),
                "single");
        }
    }
    number(SettingsKey::Tezina, kMinWeight, kMaxWeight, k.weight, std::to_string(k.weight));
    if (const std::string* v = present(SettingsKey::Razmak)) {
        if (const auto spacing = spacingNamed(*v)) {
            k.spacing = *spacing;
        } else {
            complain(SettingsKey::Razmak, *v, translate("vadazu", "not 4-11 or 3-7"), "4-11");
        }
    }
    if (const std::string* v = present(SettingsKey::Zamena)) {
        if (*v == "0" || *v == "1") {
            k.swap = *v == "1";
        } else {
            complain(SettingsKey::Zamena, *v, translate("vadazu", "not 0 or 1"), "0");
        }
    }
    number(SettingsKey::PTTzadrska, 0, kMaxHangMs, k.hangMs,
           translate("vadazu", "one word space (7 units)"));
    number(SettingsKey::PTTnapred, 0, kMaxLeadMs, k.leadMs,
           translate("vadazu", "one unit before text, none before the paddle"));
    return k;
}

int SettingsFile::serialNumber(std::vector<std::string>* problems) const {
    const auto& r = raw(SettingsKey::SerijskiBroj);
    if (!r || r->empty())
        return kDefaultSerialNumber;
    const std::optional<std::int64_t> n = wholeNumber(fromBytes(*r));
    const int used = n ? static_cast<int>(std::clamp<std::int64_t>(*n, 1, kMaxSerialNumber))
                       : kDefaultSerialNumber;
    if (problems && (!n || *n != used))
        problems->push_back(fill(translate("vadazu", "%1 is \"%2\", %3: using %4"),
                                 {"SerijskiBroj", shown(fromBytes(*r)),
                                  n ? fill(translate("vadazu", "outside %1 to %2"),
                                           {"1", std::to_string(kMaxSerialNumber)})
                                    : translate("vadazu", "not a whole number"),
                                  std::to_string(used)}));
    return used;
}

namespace {

// The keys of section "Tastovanje" as SaveSettings writes them.
std::array<std::string, kKeyingKeys> keyingTexts(const KeyingSettings& k) {
    return {std::string(paddleModeName(k.mode)),
            std::to_string(k.weight),
            std::string(spacingName(k.spacing)),
            k.swap ? "1" : "0",
            k.hangMs == kHangWordSpace ? std::string() : std::to_string(k.hangMs),
            k.leadMs == kLeadAsBefore ? std::string() : std::to_string(k.leadMs)};
}

}  // namespace

LoadedSettings decideSettings(const SettingsFile& file, const std::string& iniPath) {
    LoadedSettings s;
    if (file.state() == FileRead::State::Unreadable) {
        s.message = fill(translate("vadazu",
                                   "Cannot read the settings file %1: %2. Using speed %3 and "
                                   "frequency %4 Hz, with no messages and no station details. "
                                   "Repair or remove the file, then save the settings from the "
                                   "settings window (Opcije)."),
                         {iniPath, file.readProblem(), std::to_string(kDefaultSpeed),
                          std::to_string(kDefaultFrequencyHz)});
        return s;
    }
    if (file.state() == FileRead::State::Missing)
        return s;

    std::vector<std::string> problems;
    s.speed = decideNumber(kSpeedRule, file.found(SettingsKey::Brzina), file.ReadSpeed(), problems);
    s.frequencyHz = decideNumber(kFrequencyRule, file.found(SettingsKey::Frekvenc),
                                 file.ReadFrequency(), problems);
    for (int i = 0; i < 6; ++i) {
        s.messages[static_cast<std::size_t>(i)] = file.ReadMessage(i + 1).trimmedValue;
    }
    s.callsign = file.ReadCallsign();
    s.operatorName = file.ReadOperator();
    s.qth = file.ReadQth();
    s.keying = file.keying(&problems);
    s.serialNumber = file.serialNumber(&problems);
    if (!problems.empty()) {
        std::string list;
        for (std::size_t i = 0; i < problems.size(); ++i) {
            if (i > 0)
                list += "; ";
            list += problems[i];
        }
        s.message = fill(translate("vadazu",
                                   "Settings file %1: %2. Set the values in the settings window "
                                   "(Opcije) and save them."),
                         {iniPath, list});
    }
    return s;
}

SettingsValues readSettingsWindowValues(const SettingsFile& file) {
    SettingsValues v;
    // A speed or frequency the file lacks shows as the value in use, so that a first start
    // opens without a range message and saves what the keyer runs with.
    v.speed = file.found(SettingsKey::Brzina) ? file.ReadSpeed()
                                              : fromAscii(std::to_string(kDefaultSpeed));
    v.frequency = file.found(SettingsKey::Frekvenc)
                      ? file.ReadFrequency()
                      : fromAscii(std::to_string(kDefaultFrequencyHz));
    for (int i = 0; i < 6; ++i) {
        v.messages[static_cast<std::size_t>(i)] = file.ReadMessage(i + 1).profileBuffer;
    }
    v.callsign = file.ReadCallsign();
    v.operatorName = file.ReadOperator();
    v.qth = file.ReadQth();
    v.keying = file.keying();
    v.serialNumber = file.serialNumber();
    return v;
}

SettingsValues readSettingsWindowValues(const std::string& iniPath) {
    return readSettingsWindowValues(SettingsFile::read(iniPath));
}

namespace {

// Section "Tastovanje". A key the file does not hold reads as its default: written only when it
// differs. With `loaded` and `onDisk` (a save of what was edited), a key not edited here that
// another program changed meanwhile keeps that program's value; returns whether one did.
bool writeKeying(profile::Batch& batch, const KeyingSettings& values, const KeyingSettings* loaded,
                 const KeyingSettings* onDisk) {
    const auto keying = keyingTexts(values);
    const auto defaults = keyingTexts(KeyingSettings{});
    const auto before = keyingTexts(loaded ? *loaded : values);
    const auto now = keyingTexts(onDisk ? *onDisk : values);
    std::array<profile::Query, kKeyingKeys> queries;
    for (std::size_t i = 0; i < kKeyingKeys; ++i)
        queries[i] = {kKeys[kFirstKeyingKey + i].section, kKeys[kFirstKeyingKey + i].write};
    const auto current = batch.values(queries);
    bool changedBehind = false;
    for (std::size_t i = 0; i < kKeyingKeys; ++i) {
        const bool edited = keying[i] != before[i];
        const bool theirs = now[i] != before[i];
        changedBehind = changedBehind || theirs;
        const bool same = current[i] ? *current[i] == keying[i] : keying[i] == defaults[i];
        if (same || (!edited && theirs))
            continue;
        const KeyName& key = kKeys[kFirstKeyingKey + i];
        batch.write(std::string(key.section), std::string(key.write), keying[i]);
    }
    return changedBehind;
}

// "SerijskiBroj": written when it differs from what the file holds (a missing key reads as 1),
// and, for a save of what was edited, only when the window's value was edited: the keyer counts
// the number behind the window, and that count is not another program's change.
void writeSerialNumber(profile::Batch& batch, int number, std::optional<int> loaded) {
    if (loaded && *loaded == number)
        return;
    const KeyName& key = kKeys[index(SettingsKey::SerijskiBroj)];
    const auto current = batch.value(key.section, key.write);
    const std::string text = std::to_string(number);
    if (current ? *current == text : number == kDefaultSerialNumber)
        return;
    batch.write(std::string(key.section), std::string(key.write), text);
}

}  // namespace

SaveResult SaveSettings(const std::string& iniPath, const SettingsValues& values,
                        const SaveHooks& hooks) {
    const std::array<const Text*, kSavedKeys> texts{
        &values.speed,       &values.frequency,    &values.messages[0], &values.messages[1],
        &values.messages[2], &values.messages[3],  &values.messages[4], &values.messages[5],
        &values.callsign,    &values.operatorName, &values.qth};
    profile::Batch batch(iniPath);
    std::array<profile::Query, kSavedKeys> queries;
    for (std::size_t i = 0; i < kSavedKeys; ++i)
        queries[i] = {kKeys[i].section, kKeys[i].write};
    const auto current = batch.values(queries);
    for (std::size_t i = 0; i < kSavedKeys; ++i) {
        // An unchanged value keeps its bytes, whatever character set wrote them.
        if (current[i] && fromBytes(*current[i]) == *texts[i])
            continue;
        batch.write(std::string(kKeys[i].section), std::string(kKeys[i].write), toUtf8(*texts[i]));
    }
    writeKeying(batch, values.keying, nullptr, nullptr);
    writeSerialNumber(batch, values.serialNumber, std::nullopt);
    return batch.commit(hooks);
}

namespace {

std::array<const Text*, kSavedKeys> inOrder(const SettingsValues& v) {
    return {&v.speed,       &v.frequency,    &v.messages[0], &v.messages[1],
            &v.messages[2], &v.messages[3],  &v.messages[4], &v.messages[5],
            &v.callsign,    &v.operatorName, &v.qth};
}

// An exclusive flock on the settings file. A save renames a new file over the one locked, so a
// lock taken on a file that is no longer at the path is dropped and taken again on the new one.
// Anyone who can read the file can hold a lock on it: the lock is tried for `wait`, never
// waited for without bound.
class FileLock {
  public:
    explicit FileLock(const std::string& path, std::chrono::milliseconds wait = kSettingsLockWait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd_ < 0)
                return;  // no file yet: a first save has nothing to lose
            struct stat held {
            }, now{};
            const bool locked = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
            if (locked && ::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
                held.st_ino == now.st_ino && held.st_dev == now.st_dev)
                return;
            ::close(fd_);
            fd_ = -1;
            if (std::chrono::steady_clock::now() >= deadline) {
                busy_ = !locked;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Another program holds a lock on the file.
    bool busy() const { return busy_; }

  private:
    int fd_ = -1;
    bool busy_ = false;
};

SaveResult heldBy(const std::string& iniPath, const std::string& what) {
    SaveResult r;
    r.ok = false;
    r.held = true;
    r.message = fill(translate("vadazu",
                               "The settings file %1 is held by another program (it keeps a "
                               "lock on it): %2"),
                     {iniPath, what});
    return r;
}

}  // namespace

SaveResult SaveEditedSettings(const std::string& iniPath, const SettingsValues& values,
                              const SettingsValues& loaded, std::string& note,
                              const SaveHooks& hooks) {
    note.clear();
    const FileLock lock(iniPath);
    if (lock.busy())
        return heldBy(iniPath, translate("vadazu",
                                         "the settings were not saved. Close that program and "
                                         "save again, or cancel."));
    const auto texts = inOrder(values);
    const auto before = inOrder(loaded);
    const SettingsValues onDisk = readSettingsWindowValues(iniPath);
    const auto now = inOrder(onDisk);
    profile::Batch batch(iniPath);
    std::array<profile::Query, kSavedKeys> queries;
    for (std::size_t i = 0; i < kSavedKeys; ++i)
        queries[i] = {kKeys[i].section, kKeys[i].write};
    const auto current = batch.values(queries);
    bool changedBehind = false;
    for (std::size_t i = 0; i < kSavedKeys; ++i) {
        const bool edited = *texts[i] != *before[i];
        const bool theirs = *now[i] != *before[i];
        changedBehind = changedBehind || theirs;
        // An unchanged value keeps its bytes, whatever character set wrote them.
        if (current[i] && fromBytes(*current[i]) == *texts[i])
            continue;
        // Not edited here and changed behind the window: the other program's value stays. A
        // value neither side edited is still written when the box showed something else than
        // the file holds (a missing key, a damaged number), as the save of the whole window.
        if (!edited && theirs)
            continue;
        batch.write(std::string(kKeys[i].section), std::string(kKeys[i].write), toUtf8(*texts[i]));
    }
    if (writeKeying(batch, values.keying, &loaded.keying, &onDisk.keying))
        changedBehind = true;
    writeSerialNumber(batch, values.serialNumber, loaded.serialNumber);
    SaveResult result = batch.commit(hooks);
    if (result && changedBehind) {
        note = fill(translate("vadazu",
                              "The settings file %1 was changed by another program (another "
                              "vadazu?) while this window was open. Only the values you edited "
                              "were saved; the others keep what the file holds now."),
                    {iniPath});
    }
    return result;
}

SaveResult SaveSerialNumber(const std::string& iniPath, int number, int* written,
                            std::chrono::milliseconds lockWait, const SaveHooks& hooks) {
    const FileLock lock(iniPath, lockWait);
    if (lock.busy())
        return heldBy(iniPath, fill(translate("vadazu", "serial number %1 is not saved yet."),
                                    {std::to_string(number)}));
    // Read under the lock: another instance on this file may have counted past the number
    // the file held when this one counted; the file's number was sent then, so the next one
    // after it is the first this count may take.
    const SettingsFile file = SettingsFile::read(iniPath);
    std::vector<std::string> damaged;
    const int onFile = file.serialNumber(&damaged);
    const bool sound = file.found(SettingsKey::SerijskiBroj) && damaged.empty();
    const int taken = sound ? laterSerialNumber(number, nextSerialNumber(onFile)) : number;
    if (written)
        *written = taken;
    profile::Batch batch(iniPath);
    writeSerialNumber(batch, taken, std::nullopt);
    return batch.commit(hooks);
}

DeviceSettings readDeviceSettings(const std::string& iniPath) {
    return SettingsFile::read(iniPath).devices();
}

std::string iniPathBesideProgram() {
    std::string exe(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= exe.size())
        return "Paramet.ini";
    exe.resize(static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/Paramet.ini";
}

}  // namespace vadazu
