/*
 * Turns the side-tone setting into an output object, falling back to a silent one so that the
 * caller always has something to drive. A fallback puts its reason in the message, followed by a
 * shared sentence saying that keying goes on.
 */
#include "platform/ToneOutputs.h"

#include <algorithm>
#include <cctype>

#include "engine/Translate.h"
#include "platform/PcSpeakerTone.h"
#include "platform/PulseTone.h"

namespace vadazu {

namespace {
// Drops white space anywhere, not just at the ends, so "Sound Card" matches "soundcard". The
// unsigned char matters: isspace and tolower are undefined for negative values other than EOF.
std::string normalised(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (!std::isspace(c))
            out += static_cast<char>(std::tolower(c));
    }
    return out;
}

std::string silent() {
    return " " + translate("vadazu", "The side tone is off; keying is not affected.");
}
}  // namespace

std::unique_ptr<ToneOutput> makeToneOutput(const std::string& ton, std::string& message) {
    return makeToneOutput(ton, message, realSyscalls());
}

std::unique_ptr<ToneOutput> makeToneOutput(const std::string& ton, std::string& message,
                                           Syscalls& sys) {
    message.clear();
    const std::string name = normalised(ton);
    if (name == "off")
        return std::make_unique<SilentTone>();
    if (name == "soundcard") {
        if (auto tone = PulseTone::open(message))
            return tone;
        // Appended, so the reason the failed open gave stays in front.
        message += silent();
        return std::make_unique<SilentTone>();
    }
    if (name == "pcspeaker") {
        if (auto tone = PcSpeakerTone::open(message, sys))
            return tone;
        message += silent();
        return std::make_unique<SilentTone>();
    }
    if (name == "auto" || name.empty()) {
        // Each attempt writes its reason to its own string. If the sound card fails but the
        // speaker opens, the message stays empty; both reasons are shown only when both fail.
        std::string soundCard;
        if (auto tone = PulseTone::open(soundCard))
            return tone;
        std::string speaker;
        if (auto tone = PcSpeakerTone::open(speaker, sys))
            return tone;
        message = fill(translate("vadazu", "No side tone: neither output could be opened. %1 %2"),
                       {soundCard, speaker}) +
                  silent();
        return std::make_unique<SilentTone>();
    }
    // Quotes the setting as it was written, not the normalised name, so the operator can find it
    // in the file.
    message = fill(translate("vadazu",
                             "The side-tone output \"%1\" in the settings file (Ton) is unknown: "
                             "use soundcard, pcspeaker, off or auto."),
                   {ton}) +
              silent();
    return std::make_unique<SilentTone>();
}

}  // namespace vadazu
