#include "tests/fuzz/ProfileCheck.h"

#include <array>
#include <optional>
#include <vector>

#include "settings/Profile.h"
#include "settings/SettingsFile.h"

namespace vadazu::fuzz {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

constexpr std::array<profile::Query, 17> kProbes{{
    {"Paramet", "Brzina"},
    {"Paramet", "Frekvenc"},
    {"F-vadazu", "F1-Vadazu"},
    {"F-vadazu", "F2-vadazu"},
    {"F-vadazu", "F6-Vadazu"},
    {"Ident", "Pozznak"},
    {"Ident", "Operator"},
    {"Ident", "QTH"},
    {"Uredjaji", "LPT1"},
    {"Uredjaji", "Ton"},
    {"Uredjaji", "Zapis"},
    {"a", "b"},
    {"A", "a"},
    {"x", "y"},
    {"P", "K"},
    {"1", "1"},
    {"[", "]"},
}};

std::string show(const std::optional<std::string>& v) {
    return v ? "\"" + *v + "\"" : "missing";
}

}  // namespace

std::string checkProfileInput(std::string_view input) {
    std::string section = "Paramet";
    std::string key = "Brzina";
    std::string value = "150";
    std::string_view bytes = input;
    const std::size_t a = input.find('\0');
    const std::size_t b = a == std::string_view::npos ? a : input.find('\0', a + 1);
    const std::size_t c = b == std::string_view::npos ? b : input.find('\0', b + 1);
    if (c != std::string_view::npos) {
        section = input.substr(0, a);
        key = input.substr(a + 1, b - a - 1);
        value = input.substr(b + 1, c - b - 1);
        bytes = input.substr(c + 1);
    }
    const std::string file(bytes);

    std::vector<profile::Query> queries(kProbes.begin(), kProbes.end());
    queries.push_back({section, key});
    const auto before = profile::findValues(file, queries);
    if (std::string_view(file) != bytes)
        return "a read changed the bytes";
    if (profile::findValues(file, queries) != before)
        return "two reads differ";

    // What LoadSettings would make of the file stays within what the keyer accepts.
    const SettingsFile settings = SettingsFile::fromContents(file);
    const LoadedSettings loaded = decideSettings(settings, "Paramet.ini");
    if (loaded.speed < kMinSpeed || loaded.speed > kMaxSpeed)
        return "speed outside the limits";
    if (loaded.frequencyHz < kMinFrequencyHz || loaded.frequencyHz > kMaxFrequencyHz) {
        return "frequency outside the limits";
    }
    if (!settings.found(SettingsKey::Brzina) && loaded.message.empty()) {
        return "a missing speed was not reported";
    }
    for (int i = 1; i <= 6; ++i) {
        const MessageRead m = settings.ReadMessage(i);
        if (m.profileBuffer.size() > 41 || m.trimmedValue.size() > 40)
            return "message too long";
        if (m.profileBuffer.compare(0, m.trimmedValue.size(), m.trimmedValue) != 0) {
            return "message is not the start of the first read";
        }
    }
    if (loaded.callsign.size() > 19 || loaded.operatorName.size() > 15 || loaded.qth.size() > 15) {
        return "identity too long";
    }

    if (!profile::validSection(section) || !profile::validKey(key))
        return "";
    const std::vector<profile::Write> write{{section, key, value}};
    const std::string after = profile::applyWrites(file, write);
    const auto read = profile::findValues(after, queries);
    if (read.back() != profile::storableValue(value)) {
        return "wrote \"" + value + "\", read back " + show(read.back());
    }
    for (std::size_t i = 0; i + 1 < queries.size(); ++i) {
        const bool target = sameName(queries[i].section, section) && sameName(queries[i].key, key);
        if (!target && read[i] != before[i]) {
            return "writing " + section + "/" + key + " changed " +
                   std::string(queries[i].section) + "/" + std::string(queries[i].key);
        }
    }
    if (profile::applyWrites(after, write) != after)
        return "writing the same value again changed";

    // Only inside one line may bytes go: a write never takes a line break away.
    std::size_t prefix = 0;
    while (prefix < file.size() && prefix < after.size() && file[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < file.size() - prefix && suffix < after.size() - prefix &&
           file[file.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::string_view gone =
        std::string_view(file).substr(prefix, file.size() - prefix - suffix);
    if (gone.find_first_of("\r\n") != std::string_view::npos)
        return "a write removed a line end";
    return "";
}

}  // namespace vadazu::fuzz
