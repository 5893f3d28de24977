#include "platform/SideToneTimeline.h"

#include <algorithm>
#include <limits>

namespace vadazu {

SideToneTimeline::SideToneTimeline(int sampleRate) : generator_(sampleRate), rate_(sampleRate) {}

void SideToneTimeline::post(std::int64_t atUs, double frequencyHz) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    // Once overflowed, everything goes that way until the ring is drained, to keep the order.
    if (overflow_.load(std::memory_order_acquire) ||
        tail - head_.load(std::memory_order_acquire) >= kCapacity) {
        overflowHz_.store(frequencyHz);
        overflow_.store(true, std::memory_order_release);
        return;
    }
    ring_[tail % kCapacity] = Event{atUs, frequencyHz};
    tail_.store(tail + 1, std::memory_order_release);
}

const SideToneTimeline::Event* SideToneTimeline::peek() const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire))
        return nullptr;
    return &ring_[head % kCapacity];
}

void SideToneTimeline::pop() {
    head_.store(head_.load() + 1, std::memory_order_release);
}

std::int64_t SideToneTimeline::frameOf(std::int64_t us) const {
    const std::int64_t d = us - anchorUs_;
    // Rounds toward the earlier frame for times before the anchor too.
    const std::int64_t scaled = d * rate_;
    return anchorFrame_ + (scaled >= 0 ? scaled / 1'000'000 : -((-scaled + 999'999) / 1'000'000));
}

std::int64_t SideToneTimeline::timeOf(std::int64_t frame) const {
    return anchorUs_ + (frame - anchorFrame_) * 1'000'000 / rate_;
}

// Moves the samples' time by `lagUs` later (positive) or earlier (negative) against the clock.
void SideToneTimeline::shift(std::int64_t lagUs) {
    anchorUs_ -= lagUs;
    windowMinLagUs_ += lagUs;
}

void SideToneTimeline::adjust(std::int64_t lagUs, std::int64_t nowUs) {
    windowMinLagUs_ = std::min(windowMinLagUs_, lagUs);
    const bool windowEnded = nowUs - windowStartUs_ >= kWindowUs;
    // Only in silence with nothing waiting: a sounding element keeps its length.
    if (generator_.silent() && !peek()) {
        if (lagUs < kMarginUs) {
            // Requests came early: run further behind, or events would land late.
            shift(kMarginUs - lagUs);
        } else if (windowEnded && windowMinLagUs_ > kMarginUs + kSlackUs) {
            // Further behind than needed all through the window: give the latency back.
            shift(kMarginUs - windowMinLagUs_);
        }
    }
    if (windowEnded) {
        if (windowMinLagUs_ <= kMarginUs + kSlackUs)
            settled_.store(true);
        windowStartUs_ = nowUs;
        windowMinLagUs_ = lagUs;
    }
}

void SideToneTimeline::render(float* out, std::size_t frames, std::int64_t nowUs) {
    const auto count = static_cast<std::int64_t>(frames);
    if (!anchored_) {
        anchored_ = true;
        anchorFrame_ = written_ + count;
        anchorUs_ = nowUs - kMarginUs;
        windowStartUs_ = nowUs;
        windowMinLagUs_ = std::numeric_limits<std::int64_t>::max();
    } else {
        adjust(nowUs - timeOf(written_ + count), nowUs);
    }
    lastLagUs_.store(nowUs - timeOf(written_ + count));

    std::int64_t done = 0;
    while (done < count) {
        std::int64_t until = count;
        const Event* event = peek();
        if (event) {
            const std::int64_t at = frameOf(event->atUs) - written_;
            if (at < count) {
                // An event that came in too late for its sample sounds at once.
                until = std::max(done, at);
            } else {
                event = nullptr;
            }
        }
        generator_.render(out + done, static_cast<std::size_t>(until - done));
        done = until;
        if (event) {
            generator_.set(event->frequencyHz);
            pop();
        }
    }
    if (!peek() && overflow_.exchange(false, std::memory_order_acq_rel))
        generator_.set(overflowHz_.load());
    written_ += count;
}

}  // namespace vadazu
