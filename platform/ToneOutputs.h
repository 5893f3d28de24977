#pragma once
// Side-tone outputs by the names of the settings file ("Ton").
#include <memory>
#include <string>

#include "engine/Tone.h"
#include "platform/Syscalls.h"

namespace vadazu {

// "soundcard", "pcspeaker", "off" or "auto" (sound card, else PC speaker, else off), matched
// without regard to case; an empty name is "auto". Never null: when the output named cannot be
// opened, or the name is unknown, `message` tells the operator why and the output is silent
// (timing is unaffected). `message` is empty when all went as asked.
std::unique_ptr<ToneOutput> makeToneOutput(const std::string& ton, std::string& message);
// The same, reaching the PC speaker through given system calls.
std::unique_ptr<ToneOutput> makeToneOutput(const std::string& ton, std::string& message,
                                           Syscalls& sys);

}  // namespace vadazu
