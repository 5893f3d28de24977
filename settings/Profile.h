#pragma once
// The profile layer: the behaviour of GetPrivateProfileStringA / WritePrivateProfileStringA on
// the bytes of an initialization file.
//
// Lines end in LF, CR LF or a lone CR. After leading blanks (space, tab), a line is
//   - a section line: "[" name "]" (blanks inside the brackets and text after "]" ignored);
//   - a comment: ";" ...;
//   - a key line: name "=" value (blanks around name and value ignored);
//   - anything else, which is kept but means nothing.
// A UTF-8 byte-order mark in front of the first line is skipped. Names match without regard to
// ASCII case; the first section of a name and, inside it, the first key of a name win (later
// duplicates are kept in the file but never read or written). Reading drops one pair of double
// quotes around the whole value and ends the value at a NUL byte, as a C buffer would.
//
// Writing changes only what it must: the value of an existing key is replaced in place (the
// line's name, "=" and the blanks after it stay as they were), a missing key goes after the
// last key line of its section, a missing section goes at the end of the file. New lines use
// the file's first line ending (LF for a new file). Every other byte is kept.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/SafeFile.h"

namespace vadazu::profile {

struct Query {
    std::string_view section;
    std::string_view key;
};

// The value of each query as a read returns it (trimmed, unquoted, cut at NUL), or nullopt
// where the section or key is missing. One pass over the bytes answers all queries.
std::vector<std::optional<std::string>> findValues(std::string_view bytes,
                                                   std::span<const Query> queries);

// Names a write accepts: not empty, no line break or NUL, no blank at either end; a section no
// "]"; a key no "=" and not starting with "[" or ";". Any other name could not be read back.
bool validSection(std::string_view name);
bool validKey(std::string_view name);

// The value as it is stored: line breaks and NULs become blanks (they would split the line),
// and a value that blanks or quotes at its ends would change on reading is put in quotes, so
// that reading gives back exactly what was written.
std::string encodeValue(std::string_view value);
// What a read gives back for a value written by encodeValue.
std::string storableValue(std::string_view value);

struct Write {
    std::string section;
    std::string key;
    std::string value;
};

// The bytes after the writes, applied in order as one write after another would. Writes with
// invalid names are skipped (callers check first).
std::string applyWrites(std::string_view bytes, std::span<const Write> writes);

// Writes to one file, applied to its bytes in memory and committed once.
class Batch {
  public:
    // Reads the file (a missing one is an empty file).
    explicit Batch(std::string path);

    // Unreadable files are never replaced: that would lose what they hold.
    const FileRead& file() const { return file_; }
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::vector<std::optional<std::string>> values(std::span<const Query> queries) const {
        return findValues(file_.bytes, queries);
    }
    void write(std::string section, std::string key, std::string value);
    // Replaces the file safely; does not touch it when nothing changed. A write with an
    // invalid name fails the whole commit.
    SaveResult commit(const SaveHooks& hooks = {}) const;

  private:
    std::string path_;
    FileRead file_;
    std::vector<Write> writes_;
};

// The Windows pair on a file. Reading copies at most size - 1 bytes of the value (the
// default when the file, section or key is missing); writing commits at once.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t size,
                                    const std::string& path);
SaveResult WritePrivateProfileString(std::string section, std::string key, std::string value,
                                     const std::string& path);

}  // namespace vadazu::profile
