#include "engine/SimPort.h"

namespace vadazu {

std::uint8_t VirtualPaddle::status() const {
    const bool dot = dot_.load();
    const bool dash = dash_.load();
    if (dot && dash)
        return kStatusBoth;
    if (dash)
        return kStatusDash;
    if (dot)
        return kStatusDot;
    return kStatusIdle;
}

}  // namespace vadazu
