/*
 * Finds an input device that can sound tones and drives it with one event per change. open() walks
 * the candidates, closes those without the tone ability and hands the first fitting descriptor to
 * a PcSpeakerTone, which owns it until its destructor. Starting, stopping and destruction all go
 * through send(), where 0 means silence.
 */
#include "platform/PcSpeakerTone.h"

#include <fcntl.h>
#include <linux/input.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "platform/DeviceMessages.h"

namespace vadazu {

namespace {

constexpr const char* kByPath = "/dev/input/by-path";
constexpr const char* kInput = "/dev/input";

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test comes first: with a shorter s the unsigned subtraction would wrap and
    // compare() would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool soundsTones(Syscalls& sys, int fd) {
    unsigned long bits = 0;
    if (sys.ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) < 0)
        return false;
    // The kernel fills in one bit per sound code; SND_TONE is code 2, so the mask is 4.
    return (bits & (1UL << SND_TONE)) != 0;
}

// The candidates in the order to try: the speaker's stable name first, then every event device.
std::vector<std::string> candidates(Syscalls& sys) {
    std::vector<std::string> paths;
    for (const std::string& name : sys.listDirectory(kByPath)) {
        if (endsWith(name, "-event-spkr"))
            paths.push_back(std::string(kByPath) + "/" + name);
    }
    std::vector<std::string> events;
    for (const std::string& name : sys.listDirectory(kInput)) {
        if (name.rfind("event", 0) == 0)
            events.push_back(std::string(kInput) + "/" + name);
    }
    // Sorted as text, which gives a fixed order but not a numeric one: event10 comes before
    // event2.
    std::sort(events.begin(), events.end());
    paths.insert(paths.end(), events.begin(), events.end());
    return paths;
}

}  // namespace

std::unique_ptr<PcSpeakerTone> PcSpeakerTone::open(std::string& message, Syscalls& sys) {
    // The first refusal is the one to report: it names the speaker the operator wants.
    std::string firstRefusal;
    for (const std::string& path : candidates(sys)) {
        const int fd = sys.open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Only a refused permission is kept for the operator; a candidate that fails otherwise
            // is passed over. The message is used only if no later candidate works.
            if (firstRefusal.empty() && (fd == -EACCES || fd == -EPERM)) {
                firstRefusal = openFailureMessage(DeviceKind::PcSpeaker, path, -fd, sys);
            }
            continue;
        }
        if (soundsTones(sys, fd)) {
            message.clear();
            return std::make_unique<PcSpeakerTone>(sys, fd, path);
        }
        sys.close(fd);
    }
    // With no refusal to report, the message is worded as a missing file under the speaker's usual
    // stable name, even if no directory listed it.
    message =
        !firstRefusal.empty()
            ? firstRefusal
            : openFailureMessage(DeviceKind::PcSpeaker,
                                 std::string(kByPath) + "/platform-pcspkr-event-spkr", ENOENT, sys);
    return nullptr;
}

PcSpeakerTone::PcSpeakerTone(Syscalls& sys, int fd, std::string path)
    : sys_(sys), fd_(fd), path_(std::move(path)) {}

PcSpeakerTone::~PcSpeakerTone() {
    // The event that starts a tone carries no duration, so silence is sent while the descriptor is
    // still open.
    send(0);
    sys_.close(fd_);
}

int PcSpeakerTone::toneValue(double frequencyHz) {
    // The driver sounds whole hertz from 21 Hz up; above hearing it stays silent.
    if (!std::isfinite(frequencyHz) || frequencyHz <= 20.0 || frequencyHz >= kSilentFromHz)
        return 0;
    return static_cast<int>(std::lround(frequencyHz));
}

void PcSpeakerTone::start(double frequencyHz) {
    send(toneValue(frequencyHz));
}

void PcSpeakerTone::stop() {
    send(0);
}

void PcSpeakerTone::send(int value) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = value;
    sys_.write(fd_, &event, sizeof event);
}

}  // namespace vadazu
