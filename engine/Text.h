#pragma once
// Texts of the keyer are sequences of characters, one element per character, so that
// "the first character of the buffer" means what an operator sees.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vadazu {

using Text = std::u32string;

// UTF-8 to characters. Bytes that are not valid UTF-8 are taken as Latin-1, so nothing is lost.
Text fromBytes(std::string_view bytes);
// Characters to UTF-8.
std::string toUtf8(const Text& text);
inline Text fromAscii(std::string_view s) {
    return Text(s.begin(), s.end());
}

// As much text as the program takes at once, from a file or a paste.
inline constexpr std::size_t kMaxSendBytes = 10 * 1024 * 1024;

// A control character (C0, DEL, C1): never appended to the send buffer and never sent.
constexpr bool isControl(char32_t c) {
    return c < 32 || c == 127 || (c >= 0x80 && c < 0xA0);
}

// The characters of `what` off both ends; by default blanks (spaces and tabs).
std::string_view trimmedBlanks(std::string_view s, std::string_view what = " \t");

// A whole number: an optional sign and decimal digits, nothing else. Saturates far outside any
// limit, so that a long run of digits is "too big", not "not a number".
std::optional<std::int64_t> wholeNumber(std::u32string_view t);
std::optional<std::int64_t> wholeNumber(std::string_view s);

}  // namespace vadazu
