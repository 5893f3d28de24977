#pragma once
#include "engine/Text.h"

namespace vadazu {

// Lowers `character` in place (the caller hands a copy) and returns its pattern over ".", "-"
// and "/". A character with no pattern returns the empty pattern, which is sent as silence.
std::string CharToMorse(Text& character);

}  // namespace vadazu
