#pragma once
// Characters that only a logger puts into the send buffer: signs that have no key of their own,
// and actions the sender takes when it reaches them. They lie in Unicode's private-use areas,
// so that a logger's "+" (a speed step) never becomes the typed "+" (the sign .-.-.).
#include <cstdint>

#include "engine/Text.h"

namespace vadazu::stream {

inline constexpr char32_t kSpeedUp = 0xE000;
inline constexpr char32_t kSpeedDown = 0xE001;
inline constexpr char32_t kHalfSpace = 0xE002;
// kTune + N: key down N seconds (1 to kMaxTuneSeconds).
inline constexpr char32_t kTune = 0xE010;
inline constexpr int kMaxTuneSeconds = 10;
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

// A code the sender hands to the keyer's stream handler instead of keying it.
inline bool isAction(char32_t c) {
    return c == kSpeedUp || c == kSpeedDown || c == kHalfSpace ||
           (c > kTune && c <= kTune + kMaxTuneSeconds) || (c >= kReply && c < kReply + kReplyIds);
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
