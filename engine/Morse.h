#pragma once
#include "engine/Text.h"

namespace vadazu {

// Lowers `character` in place (the caller hands a copy) and returns its pattern over ".", "-"
// and "/". A character with no pattern returns the empty pattern, which is sent as silence.
// A prosign (see StreamCodes.h) gives its letters' patterns run together.
std::string CharToMorse(Text& character);

// What goes on the air for one typed character, in the case typed: the character itself when
// it has a sign, else its base letters (Č as C, Đ as DJ), else nothing.
Text OnAir(char32_t typed);

}  // namespace vadazu
