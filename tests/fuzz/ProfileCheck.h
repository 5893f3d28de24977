#pragma once
// One input for the profile layer: the bytes of a file and a write to try on it.
#include <string>
#include <string_view>

namespace vadazu::fuzz {

// The input is section NUL key NUL value NUL file-bytes; without three NULs in front it is all
// file, and the write is [Paramet] Brzina=150. Returns what went wrong, empty when all held.
std::string checkProfileInput(std::string_view input);

}  // namespace vadazu::fuzz
