#include "platform/PaddleSources.h"

#include <algorithm>
#include <cctype>

#include "engine/Text.h"
#include "engine/Translate.h"
#include "platform/SerialPaddle.h"

namespace vadazu {

namespace {

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

PaddleChoice makePaddleSource(const std::string& rucica, const PaddleWiring& wiring) {
    const std::string value(trimmedBlanks(rucica));
    const std::size_t colon = value.find(':');
    const std::string kind = lowered(value.substr(0, colon));
    const std::string path =
        colon == std::string::npos
            ? std::string()
            : std::string(trimmedBlanks(std::string_view(value).substr(colon + 1)));
    PaddleChoice choice;
    if (value.empty() || (kind == "port" && colon == std::string::npos))
        return choice;
    if (kind == "keyboard" && colon == std::string::npos) {
        choice.kind = PaddleKind::Keyboard;
        choice.source = std::make_unique<KeyboardPaddle>(wiring.keyboard);
        return choice;
    }
    if (kind == "serial" && !path.empty()) {
        auto serial = std::make_unique<SerialPaddle>(path, *wiring.clock, wiring.wake, wiring.tell,
                                                     *wiring.sys, wiring.emergency);
        if (const std::string why = serial->open(); !why.empty())
            choice.message =
                why + " " + translate("vadazu", "The paddle (Uredjaji Rucica) keys nothing.");
        choice.kind = PaddleKind::Serial;
        choice.source = std::move(serial);
        return choice;
    }
    choice.message = fill(translate("vadazu",
                                    "The paddle input \"%1\" (Uredjaji Rucica) is unknown: use "
                                    "port, keyboard or serial:/dev/... (for example "
                                    "serial:/dev/ttyUSB1). The paddle stays on the selected port."),
                          {value});
    return choice;
}

}  // namespace vadazu
