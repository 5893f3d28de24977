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

enum class SaveRule {
    // The settings window's save writes it, also into a file that lacks it.
    Window,
    // The window's save writes it, but not into a file that lacks it while it holds its
    // default: a file of today comes back as it was.
    WindowUnlessDefault,
    // Written alone as the keyer counts; the window's save writes it (as WindowUnlessDefault)
    // only when it was edited there, since the keyer counts behind the window.
    Count,
    // Read at start-up, never written.
    StartUp,
};

// Where a key's value goes as the file is read: into one of the three, whichever is given. A
// value that is replaced adds a line to `problems`, when given.
struct KeyTarget {
    LoadedSettings* keyer = nullptr;    // LoadSettings
    SettingsValues* window = nullptr;   // the settings window's boxes
    DeviceSettings* devices = nullptr;  // start-up
    std::vector<std::string>* problems = nullptr;
    // The values the keyer and the window hold alike: whichever of the two is given.
    StationSettings* station() const {
        if (keyer)
            return keyer;
        return window;
    }
};

struct SettingsKeyRow {
    std::string_view section;
    std::string_view name;     // as the readers spell it
    std::string_view written;  // as a save spells it; empty for a key no save writes
    SettingsKey key;
    SaveRule rule;
    void (*read)(const SettingsFile& file, const SettingsKeyRow& row, const KeyTarget& into);
    // The window's value as a save writes it; none for a key no save writes.
    Text (*text)(const SettingsValues& values);
};

const SettingsKeyRow& settingsKeyRow(SettingsKey key);

// A value for a message to the operator: control characters written as \xNN.
std::string shownValue(const Text& t) {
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

using Row = SettingsKeyRow;

// The value when the file holds one that is not empty.
const std::string* present(const SettingsFile& file, const Row& row) {
    const auto& r = file.raw(row.key);
    return r && !r->empty() ? &*r : nullptr;
}

void complain(const KeyTarget& into, const Row& row, const std::string& value,
              const std::string& what, const std::string& used) {
    if (into.problems)
        into.problems->push_back(fill(translate("vadazu", "%1 is \"%2\", %3: using %4"),
                                      {row.name, shownValue(fromBytes(value)), what, used}));
}

// A whole number within limits; outside them, the nearest limit. Not a number: `fallback`,
// which the value keeps.
void limitedNumber(const SettingsFile& file, const Row& row, const KeyTarget& into, int min,
                   int max, int& value, const std::string& fallback) {
    const std::string* v = present(file, row);
    if (!v)
        return;
    const std::optional<std::int64_t> n = wholeNumber(fromBytes(*v));
    if (!n) {
        complain(into, row, *v, translate("vadazu", "not a whole number"), fallback);
        return;
    }
    value = static_cast<int>(std::clamp<std::int64_t>(*n, min, max));
    if (*n < min || *n > max)
        complain(into, row, *v,
                 fill(translate("vadazu", "outside %1 to %2"),
                      {std::to_string(min), std::to_string(max)}),
                 std::to_string(value));
}

// One of the names `named` knows; another keeps the value as it was.
template <typename T>
void namedValue(const SettingsFile& file, const Row& row, const KeyTarget& into, T& value,
                std::optional<T> (*named)(std::string_view), const std::string& notOne,
                std::string_view fallback) {
    const std::string* v = present(file, row);
    if (!v)
        return;
    if (const std::optional<T> found = named(*v))
        value = *found;
    else
        complain(into, row, *v, notOne, std::string(fallback));
}

// "single, iambic-a, ...": every mode the keyer has.
std::string paddleModeList() {
    std::string list;
    for (PaddleMode m : kPaddleModes) {
        if (!list.empty())
            list += ", ";
        list += paddleModeName(m);
    }
    return list;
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

// Speed and frequency: missing, empty, not a whole number or outside the spin limits is
// replaced (the nearest limit, or the default) and always told.
int decideNumber(const NumberRule& rule, bool present, const Text& found,
                 std::vector<std::string>& problems) {
    const std::string name =
        fill("%1 (%2)", {rule.key == SettingsKey::Brzina ? translate("vadazu", "speed")
                                                         : translate("vadazu", "frequency"),
                         settingsKeyRow(rule.key).name});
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
                                 {name, shownValue(found), use}));
        return rule.fallback;
    }
    if (*n < rule.min || *n > rule.max) {
        const int used = static_cast<int>(std::clamp<std::int64_t>(*n, rule.min, rule.max));
        problems.push_back(fill(translate("vadazu", "%1 is %2, outside %3 to %4: using %5"),
                                {name, shownValue(found), std::to_string(rule.min),
                                 std::to_string(rule.max), std::to_string(used)}));
        return used;
    }
    return static_cast<int>(*n);
}

// The keyer's number, decided; the window's box, the file's text (the value in use where the
// file lacks the key, so that a first start opens without a range message).
void readNumber(const SettingsFile& file, const Row& row, const KeyTarget& into,
                const NumberRule& rule, const Text& text, int LoadedSettings::*number,
                Text SettingsValues::*box) {
    if (into.keyer) {
        std::vector<std::string> none;
        into.keyer->*number =
            decideNumber(rule, file.found(row.key), text, into.problems ? *into.problems : none);
    }
    if (into.window)
        into.window->*box = file.found(row.key) ? text : fromAscii(std::to_string(rule.fallback));
}

// The keyer loads the message; the window shows the first read.
template <int N>
void readMessage(const SettingsFile& file, const Row&, const KeyTarget& into) {
    const MessageRead m = file.ReadMessage(N);
    if (into.keyer)
        into.keyer->messages[N - 1] = m.trimmedValue;
    if (into.window)
        into.window->messages[N - 1] = m.profileBuffer;
}

template <int N>
Text messageText(const SettingsValues& v) {
    return v.messages[N - 1];
}

// A device key: trimmed; missing or empty, `fallback`.
std::string device(const SettingsFile& file, const Row& row, std::string_view fallback) {
    const std::string* v = present(file, row);
    return v ? *v : std::string(fallback);
}

using K = SettingsKey;
using V = SettingsValues;
using Into = KeyTarget;
using F = SettingsFile;

// clang-format off
// Each row: section and name; how a save spells it; its SettingsKey (the rows follow them); its
// save rule; how it reads (its default, and what a damaged value becomes); what a save writes.
// The keys of the station and of section "Tastovanje" default to what StationSettings holds.
constexpr std::array<SettingsKeyRow, static_cast<std::size_t>(SettingsKey::Count)> kSettingsKeys{{
    {"Paramet", "Brzina", "Brzina", K::Brzina, SaveRule::Window,
     [](const F& f, const Row& r, const Into& to) {
         readNumber(f, r, to, kSpeedRule, f.ReadSpeed(), &LoadedSettings::speed, &V::speed);
     },
     [](const V& v) { return v.speed; }},
    {"Paramet", "Frekvenc", "Frekvenc", K::Frekvenc, SaveRule::Window,
     [](const F& f, const Row& r, const Into& to) {
         readNumber(f, r, to, kFrequencyRule, f.ReadFrequency(), &LoadedSettings::frequencyHz,
                    &V::frequency);
     },
     [](const V& v) { return v.frequency; }},
    {"F-vadazu", "F1-Vadazu", "F1-vadazu", K::F1, SaveRule::Window, readMessage<1>, messageText<1>},
    {"F-vadazu", "F2-Vadazu", "F2-vadazu", K::F2, SaveRule::Window, readMessage<2>, messageText<2>},
    {"F-vadazu", "F3-Vadazu", "F3-vadazu", K::F3, SaveRule::Window, readMessage<3>, messageText<3>},
    {"F-vadazu", "F4-Vadazu", "F4-vadazu", K::F4, SaveRule::Window, readMessage<4>, messageText<4>},
    {"F-vadazu", "F5-Vadazu", "F5-vadazu", K::F5, SaveRule::Window, readMessage<5>, messageText<5>},
    {"F-vadazu", "F6-Vadazu", "F6-vadazu", K::F6, SaveRule::Window, readMessage<6>, messageText<6>},
    {"Ident", "Pozznak", "Pozznak", K::Pozznak, SaveRule::Window,
     [](const F& f, const Row&, const Into& to) { to.station()->callsign = f.ReadCallsign(); },
     [](const V& v) { return v.callsign; }},
    {"Ident", "Operator", "Operator", K::Operator, SaveRule::Window,
     [](const F& f, const Row&, const Into& to) { to.station()->operatorName = f.ReadOperator(); },
     [](const V& v) { return v.operatorName; }},
    {"Ident", "QTH", "QTH", K::QTH, SaveRule::Window,
     [](const F& f, const Row&, const Into& to) { to.station()->qth = f.ReadQth(); },
     [](const V& v) { return v.qth; }},
    {"Uredjaji", "LPT1", "", K::LPT1, SaveRule::StartUp,
     [](const F& f, const Row& r, const Into& to) { to.devices->lpt[0] = device(f, r, "sim"); },
     nullptr},
    {"Uredjaji", "LPT2", "", K::LPT2, SaveRule::StartUp,
     [](const F& f, const Row& r, const Into& to) { to.devices->lpt[1] = device(f, r, "sim"); },
     nullptr},
    {"Uredjaji", "LPT3", "", K::LPT3, SaveRule::StartUp,
     [](const F& f, const Row& r, const Into& to) { to.devices->lpt[2] = device(f, r, "sim"); },
     nullptr},
    {"Uredjaji", "Ton", "", K::Ton, SaveRule::StartUp,
     [](const F& f, const Row& r, const Into& to) { to.devices->ton = device(f, r, "auto"); },
     nullptr},
    {"Uredjaji", "Zapis", "", K::Zapis, SaveRule::StartUp,
     [](const F& f, const Row& r, const Into& to) { to.devices->zapis = device(f, r, ""); },
     nullptr},
    {"Tastovanje", "Taster", "Taster", K::Taster, SaveRule::WindowUnlessDefault,
     [](const F& f, const Row& r, const Into& to) {
         namedValue(f, r, to, to.station()->keying.mode, paddleModeNamed,
                    fill(translate("vadazu", "not one of %1"), {paddleModeList()}),
                    paddleModeName(KeyingSettings{}.mode));
     },
     [](const V& v) { return fromAscii(std::string(paddleModeName(v.keying.mode))); }},
    {"Tastovanje", "Tezina", "Tezina", K::Tezina, SaveRule::WindowUnlessDefault,
     [](const F& f, const Row& r, const Into& to) {
         int& weight = to.station()->keying.weight;
         limitedNumber(f, r, to, kMinWeight, kMaxWeight, weight, std::to_string(weight));
     },
     [](const V& v) { return fromAscii(std::to_string(v.keying.weight)); }},
    {"Tastovanje", "Razmak", "Razmak", K::Razmak, SaveRule::WindowUnlessDefault,
     [](const F& f, const Row& r, const Into& to) {
         namedValue(f, r, to, to.station()->keying.spacing, spacingNamed,
                    translate("vadazu", "not 4-11 or 3-7"),
                    spacingName(KeyingSettings{}.spacing));
     },
     [](const V& v) { return fromAscii(std::string(spacingName(v.keying.spacing))); }},
    {"Tastovanje", "Zamena", "Zamena", K::Zamena, SaveRule::WindowUnlessDefault,
     [](const F& f, const Row& r, const Into& to) {
         namedValue<bool>(f, r, to, to.station()->keying.swap,
                          [](std::string_view v) -> std::optional<bool> {
                              if (v == "0" || v == "1")
                                  return v == "1";
                              return std::nullopt;
                          },
                          translate("vadazu", "not 0 or 1"), "0");
     },
     [](const V& v) { return fromAscii(v.keying.swap ? "1" : "0"); }},
    {"Tastovanje", "PTTzadrska", "PTTzadrska", K::PTTzadrska, SaveRule::WindowUnlessDefault,
     [](const F& f, const Row& r, const Into& to) {
         limitedNumber(f, r, to, 0, kMaxHangMs, to.station()->keying.hangMs,
                       translate("vadazu", "one word space (7 units)"));
     },
     [](const V& v) {
         return v.keying.hangMs == kHangWordSpace ? Text()
                                                  : fromAscii(std::to_string(v.keying.hangMs));
     }},
    {"Tastovanje", "PTTnapred", "PTTnapred", K::PTTnapred, SaveRule::WindowUnlessDefault,
     [](const F& f, const Row& r, const Into& to) {
         limitedNumber(f, r, to, 0, kMaxLeadMs, to.station()->keying.leadMs,
                       translate("vadazu", "one unit before text, none before the paddle"));
     },
     [](const V& v) {
         return v.keying.leadMs == kLeadAsBefore ? Text()
                                                 : fromAscii(std::to_string(v.keying.leadMs));
     }},
    // Here an empty value is a choice: no control port.
    {"Uredjaji", "Mreza", "", K::Mreza, SaveRule::StartUp,
     [](const F& f, const Row& r, const Into& to) {
         to.devices->mreza = f.raw(r.key).value_or("127.0.0.1:6789");
     },
     nullptr},
    {"Uredjaji", "MrezaDozvoljeni", "", K::MrezaDozvoljeni, SaveRule::StartUp,
     [](const F& f, const Row& r, const Into& to) { to.devices->mrezaDozvoljeni = device(f, r, ""); },
     nullptr},
    {"Uredjaji", "Rucica", "", K::Rucica, SaveRule::StartUp,
     [](const F& f, const Row& r, const Into& to) { to.devices->rucica = device(f, r, "port"); },
     nullptr},
    {"Paramet", "SerijskiBroj", "SerijskiBroj", K::SerijskiBroj, SaveRule::Count,
     [](const F& f, const Row&, const Into& to) {
         to.station()->serialNumber = f.serialNumber(to.problems);
     },
     [](const V& v) { return fromAscii(std::to_string(v.serialNumber)); }},
}};
// clang-format on

static_assert(
    [] {
        for (std::size_t i = 0; i < kSettingsKeys.size(); ++i) {
            const SettingsKeyRow& row = kSettingsKeys[i];
            const bool saved = row.rule != SaveRule::StartUp;
            if (row.key != static_cast<SettingsKey>(i) || saved == row.written.empty())
                return false;
        }
        return true;
    }(),
    "the rows follow SettingsKey, and a key a save writes has the name it writes");

const SettingsKeyRow& settingsKeyRow(SettingsKey key) {
    return kSettingsKeys[static_cast<std::size_t>(key)];
}

// Reads the keys of the table into `into`, in table order; of one section only when given.
void readKeys(const SettingsFile& file, const KeyTarget& into, std::string_view section = {}) {
    for (const SettingsKeyRow& row : kSettingsKeys) {
        if (!section.empty() && row.section != section)
            continue;
        // The devices are read apart from what the keyer and the window hold.
        const bool wanted =
            row.rule == SaveRule::StartUp ? into.devices != nullptr : into.station() != nullptr;
        if (wanted)
            row.read(file, row, into);
    }
}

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
    std::array<profile::Query, kSettingsKeys.size()> queries;
    for (std::size_t i = 0; i < kSettingsKeys.size(); ++i)
        queries[i] = {kSettingsKeys[i].section, kSettingsKeys[i].name};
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
    readKeys(*this, {.devices = &d});
    return d;
}

KeyingSettings SettingsFile::keying(std::vector<std::string>* problems) const {
    SettingsValues v;
    readKeys(*this, {.window = &v, .problems = problems}, "Tastovanje");
    return v.keying;
}

int SettingsFile::serialNumber(std::vector<std::string>* problems) const {
    const auto& r = raw(SettingsKey::SerijskiBroj);
    if (!r || r->empty())
        return kDefaultSerialNumber;
    const std::optional<std::int64_t> n = wholeNumber(fromBytes(*r));
    const int used = n ? static_cast<int>(std::clamp<std::int64_t>(*n, 1, kMaxSerialNumber))
                       : kDefaultSerialNumber;
    if (problems && (!n || *n != used))
        problems->push_back(
            fill(translate("vadazu", "%1 is \"%2\", %3: using %4"),
                 {settingsKeyRow(SettingsKey::SerijskiBroj).name, shownValue(fromBytes(*r)),
                  n ? fill(translate("vadazu", "outside %1 to %2"),
                           {"1", std::to_string(kMaxSerialNumber)})
                    : translate("vadazu", "not a whole number"),
                  std::to_string(used)}));
    return used;
}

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
    readKeys(file, {.keyer = &s, .problems = &problems});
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
    readKeys(file, {.window = &v});
    return v;
}

SettingsValues readSettingsWindowValues(const std::string& iniPath) {
    return readSettingsWindowValues(SettingsFile::read(iniPath));
}

namespace {

// Writes the key's text unless the file holds it already (an unchanged value keeps its bytes,
// whatever character set wrote them). A key that the file lacks holds its default there, except
// for those the window's save writes into any file.
void writeUnlessHeld(profile::Batch& batch, const SettingsKeyRow& row, const Text& text,
                     const std::optional<std::string>& current) {
    const bool held = current ? fromBytes(*current) == text
                              : row.rule != SaveRule::Window && text == row.text(SettingsValues{});
    if (!held)
        batch.write(std::string(row.section), std::string(row.written), toUtf8(text));
}

// The keys the settings window's save writes, in table order. With `loaded` and `onDisk` (a
// save of what was edited), a key not edited here that another program changed meanwhile keeps
// that program's value; returns whether one did.
bool writeWindowKeys(profile::Batch& batch, const SettingsValues& values,
                     const SettingsValues* loaded, const SettingsValues* onDisk) {
    std::vector<const SettingsKeyRow*> rows;
    std::vector<profile::Query> queries;
    for (const SettingsKeyRow& row : kSettingsKeys) {
        if (row.rule == SaveRule::StartUp)
            continue;
        rows.push_back(&row);
        queries.push_back({row.section, row.written});
    }
    const auto current = batch.values(queries);
    bool changedBehind = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingsKeyRow& row = *rows[i];
        const Text text = row.text(values);
        const bool edited = loaded && text != row.text(*loaded);
        const bool theirs = loaded && onDisk && row.text(*onDisk) != row.text(*loaded);
        if (row.rule == SaveRule::Count) {
            // The keyer counts behind the window: that is not another program's change.
            if (loaded && !edited)
                continue;
        } else {
            changedBehind = changedBehind || theirs;
            // Not edited here and changed behind the window: the other program's value stays.
            // A value neither side edited is still written when the box showed something else
            // than the file holds (a missing key, a damaged number), as the save of the whole
            // window.
            if (!edited && theirs)
                continue;
        }
        writeUnlessHeld(batch, row, text, current[i]);
    }
    return changedBehind;
}

}  // namespace

SaveResult SaveSettings(const std::string& iniPath, const SettingsValues& values,
                        const SaveHooks& hooks) {
    profile::Batch batch(iniPath);
    writeWindowKeys(batch, values, nullptr, nullptr);
    return batch.commit(hooks);
}

namespace {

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
    const SettingsValues onDisk = readSettingsWindowValues(iniPath);
    profile::Batch batch(iniPath);
    const bool changedBehind = writeWindowKeys(batch, values, &loaded, &onDisk);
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
    const SettingsKeyRow& row = settingsKeyRow(SettingsKey::SerijskiBroj);
    SettingsValues counted;
    counted.serialNumber = taken;
    writeUnlessHeld(batch, row, row.text(counted), batch.value(row.section, row.written));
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
