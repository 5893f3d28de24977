#include "engine/SimPort.h"

namespace vadazu {

std::uint8_t VirtualPaddle::status() const {
    return paddleStatus(dot_.load(), dash_.load());
}

}  // namespace vadazu
