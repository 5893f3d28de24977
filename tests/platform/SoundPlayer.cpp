// Plays the side tone through the sound card for the recorded-audio test, and writes down when
// each tone was asked for, so the recording can be checked against it.
//   sound_player tones <dir>   700 Hz, 40000 Hz and 1500 Hz, 400 ms each, straight to the output
//   sound_player paris <dir>   "PARIS" sent by the keyer at 20 WPM, with its keying record
#include <pthread.h>
#include <sys/prctl.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "engine/KeyingThread.h"
#include "platform/FileRecorder.h"
#include "platform/LinuxClock.h"
#include "platform/PulseTone.h"

namespace {

using namespace vadazu;

void sleepUntilUs(LinuxClock& clock, std::int64_t us) {
    Inbox inbox;  // never posted to: a plain wait for the deadline
    while (clock.nowUs() < us)
        clock.waitUntil(us, inbox.onStop());
}

int playTones(const std::string& dir, PulseTone& tone) {
    LinuxClock clock;
    clock.prepareKeyingThread();
    std::ofstream log(dir + "/tones.txt");
    // Lets the stream run a moment before the first tone.
    std::int64_t at = 300'000;
    for (double hz : {700.0, 40000.0, 1500.0}) {
        sleepUntilUs(clock, at);
        tone.start(hz);
        log << clock.nowUs() << " " << hz << "\n";
        sleepUntilUs(clock, at + 400'000);
        tone.stop();
        log << clock.nowUs() << " 0\n";
        at += 700'000;
    }
    sleepUntilUs(clock, at);
    return 0;
}

// Lends the output to the keyer's tone, so main can still ask it how it went.
class Borrowed : public ToneOutput {
  public:
    explicit Borrowed(ToneOutput& output) : output_(output) {}
    std::string name() const override { return output_.name(); }
    void start(double frequencyHz) override { output_.start(frequencyHz); }
    void stop() override { output_.stop(); }

  private:
    ToneOutput& output_;
};

int playParis(const std::string& dir, PulseTone& output) {
    LinuxClock clock;
    Inbox inbox;
    PortBus bus(clock, std::make_shared<VirtualPaddle>());
    std::string message;
    auto recorder = FileRecorder::open(dir + "/keying.txt", message);
    if (!recorder) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    bus.setRecorder(recorder.get());
    Tone tone(clock, std::make_unique<Borrowed>(output));
    NullView view;
    Keyer keyer(clock, inbox, bus, tone, view);
    keyer.startUp();
    LoadedSettings settings;
    settings.speed = 140;  // a unit of 60 ms: 20 WPM
    settings.frequencyHz = 700;
    keyer.applyLoadedSettings(settings, LoadForm::StartUp);
    KeyingThread thread(keyer, inbox);
    thread.start();
    thread.post([](Keyer& k) { k.Paste(U"PARIS"); });
    // Done once the sender has switched the transmitter off again with nothing left to send.
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto done = std::make_shared<std::promise<bool>>();
        auto answer = done->get_future();
        thread.post([done](Keyer& k) {
            done->set_value(k.state().Pre == 0 && k.state().Predaja == 0 &&
                            (k.state().Text1Pri.empty() || k.state().Text1Pri == U" ") &&
                            k.state().MorzeKod == U"PARIS");
        });
        if (answer.get()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            thread.stop();
            return 0;
        }
    }
    std::fprintf(stderr, "the keyer did not finish sending PARIS\n");
    thread.stop();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s tones|paris <dir>\n", argv[0]);
        return 2;
    }
    std::string message;
    auto tone = vadazu::PulseTone::open(message);
    if (!tone) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    const std::string mode = argv[1];
    int status = 2;
    if (mode == "tones") {
        status = playTones(argv[2], *tone);
    } else if (mode == "paris") {
        status = playParis(argv[2], *tone);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    }
    std::fprintf(stderr, "%s: output latency %lld us as the server reports it, %d underruns\n",
                 mode.c_str(), static_cast<long long>(tone->latencyUs()), tone->underruns());
    std::ofstream(std::string(argv[2]) + "/" + mode + ".underruns") << tone->underruns() << "\n";
    return status;
}
