#pragma once
// The paddle keyer modes behind the paddle tick: iambic A and B with dot and dash memory,
// ultimatic, and the straight key. Each mode is a small state machine fed one sample of the
// contacts per tick; it says which line changes to make, and the keyer makes them. No port,
// no tone, no clock of its own, so every timing is exact in virtual time.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace vadazu {

enum class PaddleMode { Single, IambicA, IambicB, Ultimatic, Straight };
enum class Spacing { Classic4_11, Standard3_7 };

inline constexpr int kMinWeight = 25;
inline constexpr int kNormalWeight = 50;
inline constexpr int kMaxWeight = 75;
inline constexpr int kMaxHangMs = 10000;
// The hang time that stands for one word space at the speed in force.
inline constexpr int kHangWordSpace = -1;
inline constexpr int kMaxLeadMs = 500;
// No PTT lead of the station's own: one unit before text, none before the paddle.
inline constexpr int kLeadAsBefore = -1;

// Section "Tastovanje" of the settings file, as the keyer uses it.
struct KeyingSettings {
    PaddleMode mode = PaddleMode::Single;
    int weight = kNormalWeight;  // 25 ... 75
    Spacing spacing = Spacing::Classic4_11;
    bool swap = false;
    int hangMs = kHangWordSpace;  // 0 ... kMaxHangMs, or one word space (7 units)
    // PTT on to the first key-down of text, paddle and tune: 0 ... kMaxLeadMs, or kLeadAsBefore.
    int leadMs = kLeadAsBefore;
    bool operator==(const KeyingSettings&) const = default;
};

std::string_view paddleModeName(PaddleMode mode);
std::optional<PaddleMode> paddleModeNamed(std::string_view name);  // case does not matter
std::string_view spacingName(Spacing spacing);
std::optional<Spacing> spacingNamed(std::string_view name);
inline constexpr std::array<PaddleMode, 5> kPaddleModes{PaddleMode::Single, PaddleMode::IambicA,
                                                        PaddleMode::IambicB, PaddleMode::Ultimatic,
                                                        PaddleMode::Straight};

// What weighting adds to each mark and takes from the gap after it, in whole ms.
int weightMs(int unitMs, int weight);
// The hang time in ms at this unit.
int hangMs(const KeyingSettings& settings, int unitMs);
// The PTT lead before the paddle's first element, in ms: none unless the station sets one.
int paddleLeadMs(const KeyingSettings& settings);
// Words per minute of "PARIS " as the sender keys it at this unit and spacing, counting the
// sender's tick between characters; 0 for a unit of 0.
int parisWpm(int unitMs, Spacing spacing);

// One paddle tick's view of the contacts, already swapped where the operator asked.
struct PaddleInput {
    std::int64_t nowUs = 0;
    bool dot = false;
    bool dash = false;
    bool paused = false;  // no new element starts; one in progress is completed
    int unitMs = 0;
    int weightMs = 0;
    int hangMs = 0;
    // From rest (PTT off), the first key-down comes this long after PTT on.
    int leadMs = 0;
};

enum class LineChange { PttOn, KeyDown, KeyUp, PttOff };

// The changes of one tick, in order. A key-down carries its mark length; a straight key's
// mark has no length known in advance (-1).
struct LineChanges {
    struct Change {
        LineChange what;
        int markMs;
    };
    std::array<Change, 4> changes{};
    std::size_t count = 0;
    void add(LineChange what, int markMs = 0) {
        if (count < changes.size())
            changes[count++] = {what, markMs};
    }
    bool empty() const { return count == 0; }
    const Change* begin() const { return changes.data(); }
    const Change* end() const { return changes.data() + count; }
};

// Lead: PTT on, the first mark not yet keyed. Mark: the key line closed. Space: the unit after
// a mark, before the next is chosen. Hang: nothing keyed, the transmitter still on.
enum class KeyerState { Idle, Lead, Mark, Space, Hang };

class PaddleKeyer {
  public:
    virtual ~PaddleKeyer() = default;
    virtual LineChanges tick(const PaddleInput& in) = 0;
    KeyerState state() const { return state_; }
    // The key line is closed in the mark state and only there.
    bool keyDown() const { return state_ == KeyerState::Mark; }

  protected:
    KeyerState state_ = KeyerState::Idle;
};

// Nothing for the single poller: the paddle tick keeps its own algorithm.
std::unique_ptr<PaddleKeyer> makePaddleKeyer(PaddleMode mode);

}  // namespace vadazu
