#pragma once
// Characters that only a logger puts into the send buffer: signs that have no key of their own,
// and actions the sender takes when it reaches them. They lie in Unicode's private-use areas,
// so that a logger's "+" (a speed step) never becomes the typed "+" (the sign .-.-.). Also the
// marking of prosigns in text that enters the send buffer whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Text.h"

namespace vadazu::stream {

inline constexpr char32_t kSpeedUp = 0xE000;
inline constexpr char32_t kSpeedDown = 0xE001;
inline constexpr char32_t kHalfSpace = 0xE002;
// kTune + N: key down N seconds (1 to kMaxTuneSeconds).
inline constexpr char32_t kTune = 0xE010;
inline constexpr int kMaxTuneSeconds = 10;
// A prosign: the letters between these two are keyed as one sign, their patterns run together.
inline constexpr char32_t kSignOpen = 0xE030;
inline constexpr char32_t kSignClose = 0xE031;
// A "<" that opens no prosign: sent as the character it is.
inline constexpr char32_t kPlainOpen = 0xE032;
inline constexpr std::size_t kMaxSignLetters = 7;
// Actions of the message macros, at the end of the message they were expanded from.
inline constexpr char32_t kCountUp = 0xE040;       // the serial number counts up
inline constexpr char32_t kSpeedRestore = 0xE041;  // back to the speed before kSpeedBy
// kSpeedBy + kSpeedStepBias + N: N WPM faster (N negative: slower).
inline constexpr char32_t kSpeedBy = 0xE100;
inline constexpr int kSpeedStepBias = 128;
inline constexpr int kMaxSpeedStep = 99;
// kRepeat + N: the message goes again N seconds after it ended.
inline constexpr char32_t kRepeat = 0xE200;
inline constexpr int kMaxRepeatSeconds = 999;
// A logger's speed, weight and tone requests, in order with its text.
// kLoggerWpm + N: N WPM (4 to 60).
inline constexpr char32_t kLoggerWpm = 0xE600;
inline constexpr int kMaxLoggerWpm = 60;
// kLoggerWeight + kLoggerWeightBias + N: weight N (-50 to 50).
inline constexpr char32_t kLoggerWeight = 0xE680;
inline constexpr int kLoggerWeightBias = 50;
// kLoggerTone + N: a tone of N Hz (0 to kMaxLoggerToneHz, 0 silent).
inline constexpr char32_t kLoggerTone = 0xE700;
inline constexpr int kMaxLoggerToneHz = 4000;
// kLoggerTune + N: the logger's tune request numbered N (modulo kLoggerTuneIds).
inline constexpr char32_t kLoggerTune = 0xF700;
inline constexpr std::uint32_t kLoggerTuneIds = 0x100;
// kReply + N: the reply numbered N is due, everything before it having been keyed.
inline constexpr char32_t kReply = 0xF0000;
inline constexpr std::uint32_t kReplyIds = 0xFFFE;

struct Sign {
    char32_t code;
    char32_t shownAs;  // what the logger sent for it
    const char* pattern;
};
inline constexpr Sign kSigns[] = {
    {0xE020, U'*', ".-.-."},    // AR
    {0xE021, U'<', "...-.-"},   // SK
    {0xE022, U'>', "-...-.-"},  // BK
    {0xE023, U'!', "...-."},    // SN
    {0xE024, U'&', ".-..."},    // AS
    {0xE025, U'(', "-.--."},    // KN
    {0xE026, U'=', "-...-"},    // BT
};

inline const Sign* sign(char32_t c) {
    for (const Sign& s : kSigns) {
        if (s.code == c)
            return &s;
    }
    return nullptr;
}

inline bool isLetter(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// The length of the prosign at `at` (its two codes and letters), or 0 when none starts there.
inline std::size_t signLength(std::u32string_view t, std::size_t at = 0) {
    if (at >= t.size() || t[at] != kSignOpen)
        return 0;
    std::size_t i = at + 1;
    while (i < t.size() && i - at - 1 < kMaxSignLetters && isLetter(t[i]))
        ++i;
    return i > at + 1 && i < t.size() && t[i] == kSignClose ? i + 1 - at : 0;
}

// What the sender takes as one character at the front of `t`: a prosign whole.
inline std::size_t frontLength(std::u32string_view t) {
    const std::size_t n = signLength(t);
    return n > 0 ? n : 1;
}

inline bool isReply(char32_t c) {
    return c >= kReply && c < kReply + kReplyIds;
}

// Which of a logger's requests `c` is: 1 speed, 2 weight, 3 tone, 4 tune; 0 none.
inline int loggerKind(char32_t c) {
    if (c >= kLoggerWpm && c <= kLoggerWpm + kMaxLoggerWpm)
        return 1;
    if (c >= kLoggerWeight && c <= kLoggerWeight + 2 * kLoggerWeightBias)
        return 2;
    if (c >= kLoggerTone && c <= kLoggerTone + kMaxLoggerToneHz)
        return 3;
    if (c >= kLoggerTune && c < kLoggerTune + kLoggerTuneIds)
        return 4;
    return 0;
}

// A code the sender acts on instead of keying it: the keyer's own, or a logger's.
inline bool isAction(char32_t c) {
    return c == kSpeedUp || c == kSpeedDown || c == kHalfSpace || c == kCountUp ||
           c == kSpeedRestore ||
           (c >= kSpeedBy + kSpeedStepBias - kMaxSpeedStep &&
            c <= kSpeedBy + kSpeedStepBias + kMaxSpeedStep) ||
           (c > kRepeat && c <= kRepeat + kMaxRepeatSeconds) ||
           (c > kTune && c <= kTune + kMaxTuneSeconds) || loggerKind(c) != 0 || isReply(c);
}

// What the operator sees for `c`: the logger's character for a sign or a speed step, nothing
// for the other actions, and every other character as it is.
inline Text shown(char32_t c) {
    if (const Sign* s = sign(c))
        return Text(1, s->shownAs);
    if (c == kSpeedUp)
        return U"+";
    if (c == kSpeedDown)
        return U"-";
    if (c == kHalfSpace)
        return U"~";
    if (c == kSignOpen || c == kPlainOpen)
        return U"<";
    if (c == kSignClose)
        return U">";
    if (isAction(c))
        return {};
    return Text(1, c);
}

inline Text shown(const Text& text) {
    Text out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0xE000)
            out.push_back(c);
        else
            out += shown(c);
    }
    return out;
}

}  // namespace vadazu::stream

namespace vadazu {

// A pasted text as it enters the send buffer: its lines are words apart (a CR LF is one
// break), tabs are word spaces, other control characters are dropped, prosigns marked.
Text pastable(const Text& text);

// Text as it enters the send buffer whole (a message, a paste): each "<" with one to seven
// letters and a ">" after it becomes a prosign, every other "<" a plain one.
Text markSigns(const Text& text);

}  // namespace vadazu
