#include "engine/KeyerModes.h"

#include <algorithm>
#include <cmath>

namespace vadazu {

namespace {

constexpr std::array<std::string_view, 5> kModeNames{"single", "iambic-a", "iambic-b", "ultimatic",
                                                     "straight"};

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

enum class Element { Dot, Dash };

Element opposite(Element e) {
    return e == Element::Dot ? Element::Dash : Element::Dot;
}

// Iambic and ultimatic: elements of full length, each followed by one unit of space; the
// next element is chosen at the end of that space.
//
// Its states (KeyerState), one pass per paddle tick, with the line changes it asks for:
//
//                       contact closed, a lead set: PttOn
//      +------+ ---------------------------------------------> +------+
//      | Idle |                                                | Lead |
//      +------+ ---------------+                               +------+
//         ^    contact closed,  |                    lead over: |  |  paused at
//         |    no lead: KeyDown |                       KeyDown |  |  the lead's end
//         |                     v                               |  |
//         |                 +------+ <--------------------------+  |
//         |     +---------> | Mark | <--------+                    |
//         |     |           +------+          |                    |
//         |     |               | mark over:  | space over, an     |
//         |     |               | KeyUp       | element chosen:    |
//         |     |               v             | KeyDown            |
//         |     |           +-------+         |                    |
//         |     |           | Space | --------+                    |
//         |     |           +-------+                              |
//         |     | contact       | space over, none chosen          |
//         |     | closed:       v                                  |
//         |     | KeyDown   +------+                               |
//         |     +---------- | Hang | <-----------------------------+
//         |                 +------+
//         |   hang over: PttOff |
//         +---------------------+
//
// The memory: every tick in Lead, Mark and Space samples the contact opposite the element on
// the air (rememberOpposite) and notes a squeeze (both closed at once):
//   iambic A and B: the opposite contact closed at that tick sets its memory;
//   ultimatic:      only the opposite contact's closing (a tap) does, not one held from before.
// At the end of Space (afterSpace) the next element is chosen:
//   iambic A:  a squeeze let go of (both contacts open now) drops the memory: nothing follows;
//   iambic B:  the memory stands: the opposite element follows, the one extra element of B;
//   ultimatic: both contacts closed: the one closed last;
//   then all:  the opposite element if remembered or closed, else the same one while its
//              contact is closed, else none (to Hang).
// Starting an element (start) clears both memories and takes the opposite contact as it is.
class ElementKeyer : public PaddleKeyer {
  public:
    enum class Kind { IambicA, IambicB, Ultimatic };
    explicit ElementKeyer(Kind kind) : kind_(kind) {}

    LineChanges tick(const PaddleInput& in) override {
        LineChanges out;
        sample(in);
        bool started = false;
        for (;;) {
            if (state_ == KeyerState::Lead && in.nowUs >= leadEndUs_) {
                // The element chosen when the contact closed; what the other contact did
                // during the lead stays remembered.
                if (in.paused) {
                    dotMemory_ = dashMemory_ = false;
                    hangEndUs_ = in.nowUs + std::int64_t{in.hangMs} * 1000;
                    state_ = KeyerState::Hang;
                    continue;
                }
                start(current_, in, out, true);
                started = true;
                continue;
            }
            if (state_ == KeyerState::Mark && in.nowUs >= markEndUs_) {
                out.add(LineChange::KeyUp);
                state_ = KeyerState::Space;
                continue;
            }
            if (state_ == KeyerState::Space && in.nowUs >= spaceEndUs_) {
                if (started)
                    break;  // a unit of 0 ms: one element per tick
                const std::optional<Element> next = afterSpace(in);
                state_ = KeyerState::Hang;
                if (next) {
                    start(*next, in, out);
                    started = true;
                }
                continue;
            }
            if ((state_ == KeyerState::Hang || state_ == KeyerState::Idle) && !started &&
                !in.paused && (in.dot || in.dash)) {
                // From rest PTT goes on first and the element waits for the lead; while PTT
                // hangs it starts at once.
                if (state_ == KeyerState::Idle && in.leadMs > 0) {
                    current_ = first(in);
                    dotMemory_ = dashMemory_ = false;
                    squeezed_ = in.dot && in.dash;
                    rememberOpposite(in);
                    leadEndUs_ = in.nowUs + std::int64_t{in.leadMs} * 1000;
                    state_ = KeyerState::Lead;
                    out.add(LineChange::PttOn);
                    break;
                }
                start(first(in), in, out);
                started = true;
                continue;
            }
            if (state_ == KeyerState::Hang && in.nowUs >= hangEndUs_) {
                out.add(LineChange::PttOff);
                state_ = KeyerState::Idle;
            }
            break;
        }
        return out;
    }

  private:
    bool closed(const PaddleInput& in, Element e) const {
        return e == Element::Dot ? in.dot : in.dash;
    }
    bool& memory(Element e) { return e == Element::Dot ? dotMemory_ : dashMemory_; }

    // Every tick of an element and its space (and of the lead before the first): the opposite
    // contact is remembered, and both closed at once is a squeeze.
    void sample(const PaddleInput& in) {
        dotClosing_ = in.dot && !lastDot_;
        dashClosing_ = in.dash && !lastDash_;
        if (dotClosing_)
            lastClosed_ = Element::Dot;
        if (dashClosing_)
            lastClosed_ = Element::Dash;
        lastDot_ = in.dot;
        lastDash_ = in.dash;
        if (state_ != KeyerState::Mark && state_ != KeyerState::Space && state_ != KeyerState::Lead)
            return;
        rememberOpposite(in);
        if (in.dot && in.dash)
            squeezed_ = true;
    }

    // Iambic remembers the opposite contact whenever it is closed. Ultimatic remembers it only
    // when it closes during the element (a tap): a contact held from before keys only while it
    // stays closed, so once the contacts open nothing follows the element on the air but a
    // contact tapped during it.
    void rememberOpposite(const PaddleInput& in) {
        const Element other = opposite(current_);
        const bool closing = other == Element::Dot ? dotClosing_ : dashClosing_;
        if (kind_ == Kind::Ultimatic ? closing : closed(in, other))
            memory(other) = true;
    }

    // From rest: the contact closed first; both in one sample, the dot (as libcw does), and in
    // ultimatic the one closed last (the dash, when both close in one sample).
    Element first(const PaddleInput& in) const {
        if (in.dot && in.dash)
            return kind_ == Kind::Ultimatic ? lastClosed_ : Element::Dot;
        return in.dot ? Element::Dot : Element::Dash;
    }

    std::optional<Element> afterSpace(const PaddleInput& in) {
        const Element done = current_;
        const Element other = opposite(done);
        if (in.paused) {
            dotMemory_ = dashMemory_ = false;
            return std::nullopt;
        }
        // Mode A: a squeeze let go of ends with the element in progress; mode B keeps the
        // memory and so keys the one opposite element.
        if (kind_ == Kind::IambicA && squeezed_ && !in.dot && !in.dash)
            dotMemory_ = dashMemory_ = false;
        if (kind_ == Kind::Ultimatic && in.dot && in.dash)
            return lastClosed_;
        if (memory(other) || closed(in, other))
            return other;
        if (closed(in, done))
            return done;
        return std::nullopt;
    }

    void start(Element e, const PaddleInput& in, LineChanges& out, bool afterLead = false) {
        current_ = e;
        if (!afterLead) {
            dotMemory_ = dashMemory_ = false;
            squeezed_ = in.dot && in.dash;
            rememberOpposite(in);
        }
        const int units = e == Element::Dot ? 1 : 3;
        const int markMs = std::max(0, units * in.unitMs + in.weightMs);
        const int spaceMs = std::max(0, in.unitMs - in.weightMs);
        markEndUs_ = in.nowUs + std::int64_t{markMs} * 1000;
        spaceEndUs_ = markEndUs_ + std::int64_t{spaceMs} * 1000;
        hangEndUs_ = markEndUs_ + std::int64_t{in.hangMs} * 1000;
        state_ = KeyerState::Mark;
        out.add(LineChange::KeyDown, markMs);
    }

    const Kind kind_;
    Element current_ = Element::Dot;
    Element lastClosed_ = Element::Dot;
    bool lastDot_ = false;
    bool lastDash_ = false;
    bool dotClosing_ = false;  // the contact closed in this tick's sample
    bool dashClosing_ = false;
    bool dotMemory_ = false;
    bool dashMemory_ = false;
    bool squeezed_ = false;
    std::int64_t markEndUs_ = 0;
    std::int64_t spaceEndUs_ = 0;
    std::int64_t hangEndUs_ = 0;
    std::int64_t leadEndUs_ = 0;
};

// The key line follows the dot contact; the transmitter hangs on after the last key-up. With a
// lead, PTT goes on at the first closing and the key line follows the contact that much later
// until PTT drops, so every mark keeps the length the operator gave it.
class StraightKeyer : public PaddleKeyer {
  public:
    LineChanges tick(const PaddleInput& in) override {
        LineChanges out;
        if (state_ == KeyerState::Idle && in.dot && !in.paused && in.leadMs > 0) {
            delayUs_ = std::int64_t{in.leadMs} * 1000;
            head_ = count_ = 0;
            contact_ = delayedDot_ = false;
            hangEndUs_ = in.nowUs + delayUs_ + std::int64_t{in.hangMs} * 1000;
            state_ = KeyerState::Lead;
            out.add(LineChange::PttOn);
        }
        const bool dot = delayUs_ > 0 ? delayed(in) : in.dot;
        bool keyedUp = false;
        if (state_ == KeyerState::Mark && !dot) {
            out.add(LineChange::KeyUp);
            state_ = KeyerState::Hang;
            hangEndUs_ = in.nowUs + std::int64_t{in.hangMs} * 1000;
            keyedUp = true;
        }
        if (state_ != KeyerState::Mark && dot && !in.paused && !keyedUp) {
            out.add(LineChange::KeyDown, -1);
            state_ = KeyerState::Mark;
        } else if ((state_ == KeyerState::Hang || state_ == KeyerState::Lead) &&
                   in.nowUs >= hangEndUs_ && count_ == 0) {
            out.add(LineChange::PttOff);
            state_ = KeyerState::Idle;
            delayUs_ = 0;
        }
        return out;
    }

  private:
    // The contact as it was `delayUs_` ago: its changes wait in a ring, one let out per tick.
    bool delayed(const PaddleInput& in) {
        if (in.dot != contact_ && count_ < edges_.size()) {
            contact_ = in.dot;
            edges_[(head_ + count_++) % edges_.size()] = in.nowUs;
        }
        if (count_ > 0 && edges_[head_] + delayUs_ <= in.nowUs) {
            delayedDot_ = !delayedDot_;
            head_ = (head_ + 1) % edges_.size();
            --count_;
        }
        return delayedDot_;
    }

    std::int64_t hangEndUs_ = 0;
    std::int64_t delayUs_ = 0;
    // A change per 1 ms tick at most: enough for the longest lead.
    std::array<std::int64_t, kMaxLeadMs + 12> edges_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool contact_ = false;
    bool delayedDot_ = false;
};

}  // namespace

std::string_view paddleModeName(PaddleMode mode) {
    return kModeNames[static_cast<std::size_t>(mode)];
}

std::optional<PaddleMode> paddleModeNamed(std::string_view name) {
    for (PaddleMode m : kPaddleModes) {
        if (sameName(name, paddleModeName(m)))
            return m;
    }
    return std::nullopt;
}

std::string_view spacingName(Spacing spacing) {
    return spacing == Spacing::Classic4_11 ? "4-11" : "3-7";
}

std::optional<Spacing> spacingNamed(std::string_view name) {
    if (name == "4-11")
        return Spacing::Classic4_11;
    if (name == "3-7")
        return Spacing::Standard3_7;
    return std::nullopt;
}

int weightMs(int unitMs, int weight) {
    return static_cast<int>(std::lround(double(unitMs) * double(weight - kNormalWeight) / 50.0));
}

int hangMs(const KeyingSettings& settings, int unitMs) {
    return settings.hangMs == kHangWordSpace ? 7 * unitMs : settings.hangMs;
}

int paddleLeadMs(const KeyingSettings& settings) {
    return settings.leadMs == kLeadAsBefore ? 0 : settings.leadMs;
}

int parisWpm(int unitMs, Spacing spacing) {
    if (unitMs <= 0)
        return 0;
    // "PARIS " in units, each of its six characters followed by one sender tick of 1 ms.
    const int units = spacing == Spacing::Standard3_7 ? 50 : 58;
    return static_cast<int>(std::lround(60000.0 / double(units * unitMs + 6)));
}

std::unique_ptr<PaddleKeyer> makePaddleKeyer(PaddleMode mode) {
    switch (mode) {
        case PaddleMode::IambicA:
            return std::make_unique<ElementKeyer>(ElementKeyer::Kind::IambicA);
        case PaddleMode::IambicB:
            return std::make_unique<ElementKeyer>(ElementKeyer::Kind::IambicB);
        case PaddleMode::Ultimatic:
            return std::make_unique<ElementKeyer>(ElementKeyer::Kind::Ultimatic);
        case PaddleMode::Straight:
            return std::make_unique<StraightKeyer>();
        case PaddleMode::Single:
            break;
    }
    return nullptr;
}

}  // namespace vadazu
