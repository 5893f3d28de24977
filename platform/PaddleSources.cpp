/*
 * Turns the operator's paddle setting into a PaddleChoice. The text is trimmed and split at its
 * first colon, then tried as port, keyboard and serial in turn, and whatever is left gets a
 * message. A choice without a source leaves the paddle on the selected port, and only its message
 * tells a refused value from a plain "port".
 */
#include "platform/PaddleSources.h"

#include <algorithm>
#include <cctype>

#include "engine/Text.h"
#include "engine/Translate.h"
#include "platform/SerialPaddle.h"

namespace vadazu {

namespace {

std::string lowered(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a byte above 127 would give where char is signed.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

PaddleChoice makePaddleSource(const std::string& rucica, const PaddleWiring& wiring) {
    const std::string value(trimmedBlanks(rucica));
    const std::size_t colon = value.find(':');
    // Without a colon, substr(0, npos) takes the whole value. "Serial: /dev/ttyUSB1" gives kind
    // "serial" and path "/dev/ttyUSB1"; the path keeps its case, since file names depend on it.
    const std::string kind = lowered(value.substr(0, colon));
    const std::string path =
        colon == std::string::npos
            ? std::string()
            : std::string(trimmedBlanks(std::string_view(value).substr(colon + 1)));
    PaddleChoice choice;
    // "port:x" does not count as port: it carries a colon, so it runs on to the message at the
    // end.
    if (value.empty() || (kind == "port" && colon == std::string::npos))
        return choice;
    if (kind == "keyboard" && colon == std::string::npos) {
        choice.kind = PaddleKind::Keyboard;
        choice.source = std::make_unique<KeyboardPaddle>(wiring.keyboard);
        return choice;
    }
    // A bare "serial" or "serial:" has an empty path and also ends at the last message.
    if (kind == "serial" && !path.empty()) {
        // Its own lines on the keying port are the port's paddle; opened twice it fails as busy.
        for (std::size_t port = 0; port < wiring.keyingDevices.size(); ++port) {
            const std::string keying(trimmedBlanks(wiring.keyingDevices[port]));
            const std::size_t c = keying.find(':');
            if (c == std::string::npos || lowered(keying.substr(0, c)) != "serial" ||
                trimmedBlanks(std::string_view(keying).substr(c + 1)) != path)
                continue;
            choice.message =
                fill(translate("vadazu",
                               "The paddle (Uredjaji Rucica) is on %1, the device of LPT%2: for "
                               "the contacts of a keying port write Rucica=port. The paddle stays "
                               "on the selected port."),
                     {path, std::to_string(port + 1)});
            return choice;
        }
        // The clock and sys pointers are dereferenced here, so the wiring must set both before a
        // serial paddle is asked for.
        auto serial = std::make_unique<SerialPaddle>(path, *wiring.clock, wiring.wake, wiring.tell,
                                                     *wiring.sys, wiring.emergency);
        // A failed open still returns the serial source with the message, so the paddle does not
        // fall back to the selected port.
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
