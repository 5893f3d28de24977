/*
 * Reads and writes values in the bytes of an initialization file while leaving the rest as it was.
 * Reading walks the lines once, classifies each and tracks for every query whether its section is
 * still ahead, entered or left. Writing groups the writes by section, scans for the places they
 * belong, collects edits as byte ranges of the original file, makes them together and only then
 * appends the sections that are missing. A batch reads its file once, when it is constructed,
 * gathers writes in memory and passes the finished bytes to replaceFile in commit().
 */
#include "settings/Profile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/Text.h"

namespace vadazu::profile {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Folds A to Z only and ignores the locale, so the bytes of a UTF-8 letter outside ASCII must
// match exactly.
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

// One line of the file: [begin, contentEnd) is its text, [contentEnd, end) its line ending.
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    // False only for a last line that runs to the end of the file; text added after such a line
    // must bring its own line break first.
    bool hasEnding() const { return end > contentEnd; }
};

class Lines {
  public:
    explicit Lines(std::string_view bytes) : s_(bytes), nextLf_(find('\n')), nextCr_(find('\r')) {}
    bool next(Line& line) {
        if (pos_ >= s_.size())
            return false;
        line.begin = pos_;
        // memchr for each of the two line-end bytes, remembered until passed: a file with few
        // CRs costs one scan for them, not one per line.
        if (nextLf_ < pos_)
            nextLf_ = find('\n');
        if (nextCr_ < pos_)
            nextCr_ = find('\r');
        // find() gives the file's size when the byte is absent, so the smaller of the two is the
        // nearest line break or, on the last line, the end of the file.
        std::size_t i = std::min(nextLf_, nextCr_);
        line.contentEnd = i;
        if (i < s_.size()) {
            // In "a\r\nb" the CR at 1 moves i to 2 and the LF there moves it to 3, so CR LF ends
            // one line instead of leaving an empty one in between.
            ++i;
            if (s_[i - 1] == '\r' && i < s_.size() && s_[i] == '\n')
                ++i;
        }
        line.end = i;
        pos_ = i;
        return true;
    }

  private:
    std::size_t find(char c) const {
        const void* p = std::memchr(s_.data() + pos_, c, s_.size() - pos_);
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - s_.data()) : s_.size();
    }

    std::string_view s_;
    // The constructor calls find(), which uses s_ and pos_, so both must stay declared above the
    // two positions it fills.
    std::size_t pos_ = 0;
    std::size_t nextLf_;
    std::size_t nextCr_;
};

enum class Kind : std::uint8_t { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;
    std::size_t valueBegin = 0;  // offset of the value's first non-blank byte in the file
};

Parsed classify(std::string_view s, const Line& line) {
    Parsed p;
    std::size_t b = line.begin;
    const std::size_t e = line.contentEnd;
    // Only the first line begins at 0. Without the skip, "[A]" behind the mark would not start
    // with a bracket and its section would be missed.
    if (b == 0 && s.substr(0, e).starts_with(kBom))
        b += kBom.size();
    while (b < e && isBlank(s[b]))
        ++b;
    if (b == e || s[b] == ';')
        return p;
    const std::string_view text = s.substr(b, e - b);
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        // A "[" without "]" goes on to the test for "=": "[a=b" becomes a key line named "[a".
        // validKey refuses that name, so no query or write matches it.
        if (close != std::string_view::npos) {
            p.kind = Kind::Section;
            p.name = trimmedBlanks(text.substr(1, close - 1));
            return p;
        }
    }
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return p;
    p.kind = Kind::Key;
    p.name = trimmedBlanks(text.substr(0, eq));
    // eq counts from b, valueBegin from the start of the file. An empty value leaves it at
    // contentEnd, where a replacement becomes a plain insertion.
    std::size_t v = b + eq + 1;
    while (v < e && isBlank(s[v]))
        ++v;
    p.valueBegin = v;
    return p;
}

// What a read returns for the value of a key line.
std::string cooked(std::string_view s, const Parsed& p, const Line& line) {
    // The order matters: blanks outside the quotes go first, then one pair of quotes, so blanks
    // inside them survive. The cut at NUL comes last, on the text from inside the quotes.
    std::string_view v = trimmedBlanks(s.substr(p.valueBegin, line.contentEnd - p.valueBegin));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    const std::size_t nul = v.find('\0');
    if (nul != std::string_view::npos)
        v = v.substr(0, nul);
    return std::string(v);
}

bool plainName(std::string_view name) {
    if (name.empty() || isBlank(name.front()) || isBlank(name.back()))
        return false;
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// A section is entered at its first section line and is Done at the next section line, whatever
// its name. Done is final, which keeps a second section of the same name out of play.
enum class SectionState : std::uint8_t { NotSeen, Inside, Done };

bool blankLine(std::string_view s) {
    return trimmedBlanks(s).empty();
}

// ---- applyWrites, step by step

struct Target {
    // A view into the caller's Write, which must outlive the plan; the value is owned because
    // encoding builds a new string.
    std::string_view key;
    std::string value;  // encoded
    bool done = false;
};

// The writes to one section.
struct Group {
    std::string_view section;
    std::vector<Target> targets;
    SectionState state = SectionState::NotSeen;
    Line anchor;  // the last key line of the section, or its section line
};

// Bytes [from, to) of the file become `text`.
struct Edit {
    std::size_t from;
    std::size_t to;
    std::string text;
};

// The writes by section and key. Later writes of a key replace earlier ones; new keys and
// sections keep the order of their first write, as a run of single writes would leave them.
std::vector<Group> plan(std::span<const Write> writes) {
    std::vector<Group> groups;
    for (const Write& w : writes) {
        if (!validSection(w.section) || !validKey(w.key))
            continue;
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& x) { return sameName(x.section, w.section); });
        if (g == groups.end()) {
            groups.push_back(Group{w.section, {}, SectionState::NotSeen, {}});
            // push_back may move the elements and invalidates g, so it is taken again.
            g = groups.end() - 1;
        }
        auto t = std::find_if(g->targets.begin(), g->targets.end(),
                              [&](const Target& x) { return sameName(x.key, w.key); });
        if (t == g->targets.end()) {
            g->targets.push_back(Target{w.key, encodeValue(w.value)});
        } else {
            t->value = encodeValue(w.value);
        }
    }
    return groups;
}

struct Scan {
    std::vector<Edit> edits;
    std::string eol;  // the file's first line ending, LF when it has none
};

// One pass over the file: the value of every key it has is replaced in place, each section
// written to learns where it is and where its last key line is.
Scan scan(std::string_view bytes, std::vector<Group>& groups) {
    Scan out;
    Lines lines(bytes);
    Line line;
    while (lines.next(line)) {
        if (out.eol.empty() && line.hasEnding()) {
            out.eol = std::string(bytes.substr(line.contentEnd, line.end - line.contentEnd));
        }
        const Parsed p = classify(bytes, line);
        if (p.kind == Kind::Section) {
            for (Group& g : groups) {
                if (g.state == SectionState::Inside) {
                    g.state = SectionState::Done;
                } else if (g.state == SectionState::NotSeen && sameName(p.name, g.section)) {
                    g.state = SectionState::Inside;
                    g.anchor = line;
                }
            }
        } else if (p.kind == Kind::Key) {
            for (Group& g : groups) {
                if (g.state != SectionState::Inside)
                    continue;
                // Every key line of the section moves the anchor on, even one that no write names,
                // so new keys land after the last key and before any comments or blank lines that
                // follow it.
                g.anchor = line;
                for (Target& t : g.targets) {
                    if (!t.done && sameName(p.name, t.key)) {
                        // The range ends at contentEnd, so blanks behind the old value go too:
                        // writing 30 over "Speed = 25 " replaces bytes [8, 11) and leaves "Speed =
                        // 30".
                        out.edits.push_back({p.valueBegin, line.contentEnd, t.value});
                        t.done = true;
                    }
                }
            }
        }
    }
    if (out.eol.empty())
        out.eol = "\n";
    return out;
}

// The keys a section of the file lacks go after its last key line.
void addMissingKeys(const std::vector<Group>& groups, const std::string& eol,
                    std::vector<Edit>& edits) {
    for (const Group& g : groups) {
        if (g.state == SectionState::NotSeen)
            continue;
        std::string text;
        for (const Target& t : g.targets) {
            if (!t.done)
                text.append(t.key).append("=").append(t.value).append(eol);
        }
        if (text.empty())
            continue;
        // The anchor is then the file's last line, and the first new key would otherwise run on
        // into its text.
        if (!g.anchor.hasEnding())
            text.insert(0, eol);
        // Must be added after the edits of scan(). In a file that is just "a=", writing a and b
        // gives a replacement and an insertion that both start at 2; the stable sort keeps them in
        // this order, so the value stays ahead of the new line.
        edits.push_back({g.anchor.end, g.anchor.end, std::move(text)});
    }
}

// The file's bytes with the edits made.
std::string edited(std::string_view bytes, std::vector<Edit> edits) {
    // Edits never overlap; a replacement at a line's end comes before an insertion there.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.from < b.from; });
    std::string out;
    out.reserve(bytes.size() + 64);
    std::size_t pos = 0;
    for (const Edit& e : edits) {
        out.append(bytes.substr(pos, e.from - pos));
        out.append(e.text);
        pos = e.to;
    }
    out.append(bytes.substr(pos));
    return out;
}

// A new section starts on a line of its own, after a blank line.
void endWithBlankLine(const std::string& eol, std::string& out) {
    if (out.empty())
        return;
    if (out.back() != '\n' && out.back() != '\r')
        out.append(eol);
    std::size_t end = out.size() - 1;
    if (out[end] == '\n' && end > 0 && out[end - 1] == '\r')
        --end;
    std::size_t from = end;
    while (from > 0 && out[from - 1] != '\n' && out[from - 1] != '\r')
        --from;
    // "a=1\n" has the last line "a=1" and gains a line break; "a=1\n\n" has an empty last line and
    // stays as it is.
    if (!blankLine(std::string_view(out).substr(from, end - from)))
        out.append(eol);
}

// The sections the file lacks go at its end, in the order of their first write.
void appendMissingSections(const std::vector<Group>& groups, const std::string& eol,
                           std::string& out) {
    for (const Group& g : groups) {
        if (g.state != SectionState::NotSeen)
            continue;
        endWithBlankLine(eol, out);
        out.append("[").append(g.section).append("]").append(eol);
        for (const Target& t : g.targets)
            out.append(t.key).append("=").append(t.value).append(eol);
    }
}

}  // namespace

bool validSection(std::string_view name) {
    return plainName(name) && name.find(']') == std::string_view::npos;
}

bool validKey(std::string_view name) {
    // plainName runs first and refuses an empty name, which makes front() valid here.
    return plainName(name) && name.find('=') == std::string_view::npos && name.front() != '[' &&
           name.front() != ';';
}

std::string storableValue(std::string_view value) {
    std::string s(value);
    for (char& c : s) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return s;
}

std::string encodeValue(std::string_view value) {
    std::string s = storableValue(value);
    // Tested after line breaks became blanks, since "a\n" now ends in one. A value with quotes at
    // both ends gets a second pair, of which cooked() drops only the outer one.
    const bool quote = !s.empty() && (isBlank(s.front()) || isBlank(s.back()) ||
                                      (s.size() >= 2 && s.front() == '"' && s.back() == '"'));
    return quote ? '"' + s + '"' : s;
}

std::vector<std::optional<std::string>> findValues(std::string_view bytes,
                                                   std::span<const Query> queries) {
    const std::size_t n = queries.size();
    std::vector<std::optional<std::string>> out(n);
    std::vector<SectionState> state(n, SectionState::NotSeen);
    // A query is open until it is answered or its section ends, and openCount follows, so the pass
    // stops once nothing is left to find. A query with an invalid name is not opened and stays
    // nullopt.
    std::vector<bool> open(n);
    std::size_t openCount = 0;
    for (std::size_t i = 0; i < n; ++i) {
        open[i] = validSection(queries[i].section) && validKey(queries[i].key);
        if (open[i])
            ++openCount;
    }
    Lines lines(bytes);
    Line line;
    while (openCount > 0 && lines.next(line)) {
        const Parsed p = classify(bytes, line);
        if (p.kind == Kind::Section) {
            for (std::size_t i = 0; i < n; ++i) {
                if (!open[i])
                    continue;
                if (state[i] == SectionState::Inside) {
                    // Only the first section of a name counts.
                    state[i] = SectionState::Done;
                    open[i] = false;
                    --openCount;
                } else if (sameName(p.name, queries[i].section)) {
                    state[i] = SectionState::Inside;
                }
            }
        } else if (p.kind == Kind::Key) {
            for (std::size_t i = 0; i < n; ++i) {
                if (open[i] && state[i] == SectionState::Inside &&
                    sameName(p.name, queries[i].key)) {
                    out[i] = cooked(bytes, p, line);
                    open[i] = false;
                    --openCount;
                }
            }
        }
    }
    return out;
}

std::string applyWrites(std::string_view bytes, std::span<const Write> writes) {
    std::vector<Group> groups = plan(writes);
    Scan scanned = scan(bytes, groups);
    addMissingKeys(groups, scanned.eol, scanned.edits);
    // The edits come first because their offsets count in the original bytes; the new sections
    // then go on the end of the result.
    std::string out = edited(bytes, std::move(scanned.edits));
    appendMissingSections(groups, scanned.eol, out);
    return out;
}

// The file is read through path_, as path has been moved from; path_ is declared before file_ and
// so is set first.
Batch::Batch(std::string path) : path_(std::move(path)), file_(readWholeFile(path_)) {}

std::optional<std::string> Batch::value(std::string_view section, std::string_view key) const {
    const Query q{section, key};
    return std::move(findValues(file_.bytes, std::span(&q, 1)).front());
}

void Batch::write(std::string section, std::string key, std::string value) {
    writes_.push_back({std::move(section), std::move(key), std::move(value)});
}

SaveResult Batch::commit(const SaveHooks& hooks) const {
    if (file_.state == FileRead::State::Unreadable) {
        return {false, saveRefusedMessage(path_, file_)};
    }
    // applyWrites would skip such a write in silence, so the whole commit is refused before any
    // bytes are built.
    for (const Write& w : writes_) {
        if (!validSection(w.section) || !validKey(w.key)) {
            return {false, saveFailedMessage(path_,
                                             "\"" + w.section + "\" / \"" + w.key +
                                                 "\" cannot be written as a name",
                                             0)};
        }
    }
    if (writes_.empty())
        return {};
    const std::string bytes = applyWrites(file_.bytes, writes_);
    // Writing values the file already has gives the same bytes; the file is then left alone and
    // keeps its modification time.
    if (file_.state == FileRead::State::Read && bytes == file_.bytes)
        return {};
    return replaceFile(path_, bytes, hooks);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t size,
                                    const std::string& path) {
    const FileRead f = readWholeFile(path);
    const Query q{section, key};
    std::optional<std::string> v;
    if (f.state == FileRead::State::Read)
        v = std::move(findValues(f.bytes, std::span(&q, 1))[0]);
    std::string out = v ? std::move(*v) : std::string(defaultValue);
    // size counts a closing NUL, as the Windows call does: 4 cuts "12345" to "123", and 0 and 1
    // both give an empty string. The default is cut in the same way.
    out.resize(std::min(out.size(), size == 0 ? 0 : size - 1));
    return out;
}

SaveResult WritePrivateProfileString(std::string section, std::string key, std::string value,
                                     const std::string& path) {
    Batch b(path);
    b.write(std::move(section), std::move(key), std::move(value));
    return b.commit();
}

}  // namespace vadazu::profile
