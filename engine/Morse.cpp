#include "engine/Morse.h"

#include "engine/StreamCodes.h"

#include <array>
#include <utility>

namespace vadazu {

namespace {

struct Row {
    char32_t key;
    const char* pattern;
};

constexpr std::array<Row, 54> kTable{{
    {U' ', "/"},
    {U'a', ".-"},
    {U'b', "-..."},
    {U'c', "-.-."},
    {U'd', "-.."},
    {U'e', "."},
    {U'f', "..-."},
    {U'g', "--."},
    {U'h', "...."},
    {U'i', ".."},
    {U'j', ".---"},
    {U'k', "-.-"},
    {U'l', ".-.."},
    {U'm', "--"},
    {U'n', "-."},
    {U'o', "---"},
    {U'p', ".--."},
    {U'q', "--.-"},
    {U'r', ".-."},
    {U's', "..."},
    {U't', "-"},
    {U'u', "..-"},
    {U'v', "...-"},
    {U'w', ".--"},
    {U'x', "-..-"},
    {U'y', "-.--"},
    {U'z', "--.."},
    {U'1', ".----"},
    {U'2', "..---"},
    {U'3', "...--"},
    {U'4', "....-"},
    {U'5', "....."},
    {U'6', "-...."},
    {U'7', "--..."},
    {U'8', "---.."},
    {U'9', "----."},
    {U'0', "-----"},
    {U'.', ".-.-.-"},
    {U'?', "..--.."},
    {U',', "--..--"},
    {U'\'', ".----."},
    {U':', "---..."},
    {U';', "-.-.-."},
    {U'-', "-....-"},
    {U'/', "-..-."},
    {U'(', "-.--.-"},
    {U')', "-.--.-"},
    {U'[', "-.--.-"},
    {U']', "-.--.-"},
    {U'"', ".-..-."},
    {U'$', "...-..-"},
    // Signs of the international code that complete the table.
    {U'=', "-...-"},
    {U'+', ".-.-."},
    {U'@', ".--.-."},
}};

char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + (U'a' - U'A');
    // Latin-1 capitals, as the system's mapping lowers them; none of them is a key.
    if ((c >= 0xC0 && c <= 0xDE) && c != 0xD7)
        return c + 0x20;
    return c;
}

}  // namespace

std::string CharToMorse(Text& character) {
    for (auto& c : character)
        c = lower(c);
    if (character.size() != 1)
        return {};
    if (const stream::Sign* sign = stream::sign(character[0]))
        return sign->pattern;
    for (const Row& row : kTable) {
        if (row.key == character[0])
            return row.pattern;
    }
    return {};
}

}  // namespace vadazu
