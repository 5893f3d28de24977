#pragma once
// Texts of the keyer are sequences of characters, one element per character, so that
// "the first character of the buffer" means what an operator sees.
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

// A pasted text as it enters the send buffer: its lines are words apart (a CR LF is one
// break), tabs are word spaces, other control characters are dropped, prosigns marked.
Text pastable(const Text& text);

// Text as it enters the send buffer whole (a message, a paste): each "<" with one to seven
// letters and a ">" after it becomes a prosign, every other "<" a plain one.
Text markSigns(const Text& text);

}  // namespace vadazu
