/*
 * Splits one input into a section, a key, a value and the bytes of a profile file, and returns an
 * empty string or a description of the first rule found broken. The file is read as it stands
 * first, directly and through the settings decided from it. Then the value is written and the same
 * names are read again, so the reads taken before the write are the measure of what it changed.
 * The last checks compare the file's bytes before and after.
 */
#include "tests/fuzz/ProfileCheck.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "settings/Profile.h"
#include "settings/SettingsFile.h"

namespace vadazu::fuzz {

namespace {

// What a name is compared as: the Windows profile functions take two names for one when they
// differ only in the case of ASCII letters; every other byte, a Latin-1 letter too, must be
// equal. Written apart from the code under test, so that the two cannot share a fault.
constexpr std::string_view kCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Same order as the capitals: a letter's index in one string finds its other case in the other.
constexpr std::string_view kSmalls = "abcdefghijklmnopqrstuvwxyz";

// Bytes not found in the first alphabet pass unchanged; the second must be at least as long, since
// it is read at the same index.
std::string spelledWith(std::string_view name, std::string_view from, std::string_view to) {
    std::string out(name);
    for (char& c : out) {
        const std::size_t i = from.find(c);
        if (i != std::string_view::npos)
            c = to[i];
    }
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    return spelledWith(a, kCapitals, kSmalls) == spelledWith(b, kCapitals, kSmalls);
}

// The same name in other cases: all capitals, all small, every letter's case swapped.
std::array<std::string, 3> otherSpellings(std::string_view name) {
    // Each letter is looked up once, in one pass: turning all capitals small and then all small
    // letters capital would give all capitals, not a swap.
    std::string swapped(name);
    for (char& c : swapped) {
        if (const std::size_t i = kCapitals.find(c); i != std::string_view::npos) {
            c = kSmalls[i];
        } else if (const std::size_t j = kSmalls.find(c); j != std::string_view::npos) {
            c = kCapitals[j];
        }
    }
    return {spelledWith(name, kSmalls, kCapitals), spelledWith(name, kCapitals, kSmalls), swapped};
}

// Names read before and after the write, to show whether it touched a neighbour. Some differ
// little from one another, as F1 and F2 do, and some are a single character.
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

// Quotes keep an empty value apart from a missing one in the report.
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
    // A failed search is carried on as npos. Adding 1 to it would wrap to 0, and the third search
    // could then find the first NUL again. For P, NUL, K, NUL, 5, NUL, [P] the positions are 1, 3
    // and 5, and the file starts at 6. With fewer than three NULs the defaults stay and the whole
    // input is the file.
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
    // Added last, so that back() of each result is the value under the written name.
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
        // If the buffer is the shorter of the two, compare sees a shorter string and this fails as
        // well.
        if (m.profileBuffer.compare(0, m.trimmedValue.size(), m.trimmedValue) != 0) {
            return "message is not the start of the first read";
        }
    }
    if (loaded.callsign.size() > 19 || loaded.operatorName.size() > 15 || loaded.qth.size() > 15) {
        return "identity too long";
    }

    // A name that cannot be written ends the check as passed; the reads above have been tested by
    // then.
    if (!profile::validSection(section) || !profile::validKey(key))
        return "";
    const std::vector<profile::Write> write{{section, key, value}};
    const std::string after = profile::applyWrites(file, write);
    const auto read = profile::findValues(after, queries);
    // Compared with the storable form, since what can be kept may differ from the value given.
    if (read.back() != profile::storableValue(value)) {
        return "wrote \"" + value + "\", read back " + show(read.back());
    }
    for (std::size_t i = 0; i + 1 < queries.size(); ++i) {
        // A probe may itself be the written name, in whatever case: it must then show the new
        // value, and otherwise its old one. The loop leaves out the last query, checked above.
        const bool target = sameName(queries[i].section, section) && sameName(queries[i].key, key);
        if (!target && read[i] != before[i]) {
            return "writing " + section + "/" + key + " changed " +
                   std::string(queries[i].section) + "/" + std::string(queries[i].key);
        }
        if (target && read[i] != read.back()) {
            return "wrote " + section + "/" + key + ", read " + show(read[i]) + " under " +
                   std::string(queries[i].section) + "/" + std::string(queries[i].key);
        }
    }
    // Names that differ only in ASCII case are one name.
    for (const std::string& s : otherSpellings(section)) {
        for (const std::string& k : otherSpellings(key)) {
            const profile::Query q{s, k};
            const auto got = profile::findValues(after, std::span(&q, 1)).front();
            if (got != read.back()) {
                return "wrote " + section + "/" + key + ", read " + show(got) + " under " + s +
                       "/" + k;
            }
        }
    }
    if (profile::applyWrites(after, write) != after)
        return "writing the same value again changed";

    // Only inside one line may bytes go: a write never takes a line break away.
    std::size_t prefix = 0;
    while (prefix < file.size() && prefix < after.size() && file[prefix] == after[prefix])
        ++prefix;
    // The suffix stops where the prefix ended. If the two overlapped, the length of the removed
    // part below would wrap below zero.
    std::size_t suffix = 0;
    while (suffix < file.size() - prefix && suffix < after.size() - prefix &&
           file[file.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    // What the file lost between the common ends: when Brzina=150 becomes Brzina=90, the prefix
    // ends after the equals sign, the final 0 belongs to the suffix, and 15 is gone. A pure
    // insertion leaves this empty.
    const std::string_view gone =
        std::string_view(file).substr(prefix, file.size() - prefix - suffix);
    if (gone.find_first_of("\r\n") != std::string_view::npos)
        return "a write removed a line end";
    return "";
}

}  // namespace vadazu::fuzz
