#pragma once
// CPU per character sent from a long send buffer against a short one: the engine on virtual
// time (no waits), so what is measured is the engine's own work per character.
#include <cstddef>

namespace vadazu::bench {

struct BufferCost {
    double shortUsPerChar = 0;   // the buffer refilled to 10 characters
    double windowUsPerChar = 0;  // refilled to 4000 characters: past what the window shows
    double longUsPerChar = 0;    // the same characters from the front of a 1 MB buffer
};

BufferCost measureBufferCost(std::size_t characters);

}  // namespace vadazu::bench
