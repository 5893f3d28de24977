#pragma once
// The side tone on the PC speaker, through the Linux input device of the pcspkr driver
// (EV_SND / SND_TONE). Writing an event starts or stops the tone at once and never blocks.
// Needs the user in the group that owns the node (input).
#include <memory>
#include <string>

#include "engine/Tone.h"
#include "platform/Syscalls.h"

namespace vadazu {

class PcSpeakerTone : public ToneOutput {
  public:
    // Finds the speaker (/dev/input/by-path/*-event-spkr, else the first event device that can
    // sound a tone) and opens it; null and a message for the operator when it cannot.
    static std::unique_ptr<PcSpeakerTone> open(std::string& message,
                                               Syscalls& sys = realSyscalls());
    PcSpeakerTone(Syscalls& sys, int fd, std::string path);
    ~PcSpeakerTone() override;
    PcSpeakerTone(const PcSpeakerTone&) = delete;
    PcSpeakerTone& operator=(const PcSpeakerTone&) = delete;

    std::string name() const override { return "pcspeaker"; }
    void start(double frequencyHz) override;
    void stop() override;
    const std::string& path() const { return path_; }

    // The value of the SND_TONE event for a frequency: whole hertz, 0 for silence.
    static int toneValue(double frequencyHz);

  private:
    void send(int value);

    Syscalls& sys_;
    int fd_;
    std::string path_;
};

}  // namespace vadazu
