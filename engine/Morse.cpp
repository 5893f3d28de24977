#include "engine/Morse.h"

#include "engine/StreamCodes.h"

#include <array>
#include <string_view>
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
    // Latin-1 capitals, as the system's mapping lowers them.
    if ((c >= 0xC0 && c <= 0xDE) && c != 0xD7)
        return c + 0x20;
    return c;
}

// Letters of other languages with a sign of their own, as operators of those languages send
// them (É is also in the international table).
constexpr std::array<Row, 10> kLetterSigns{{
    {U'ä', ".-.-"},
    {U'æ', ".-.-"},
    {U'à', ".--.-"},
    {U'å', ".--.-"},
    {U'é', "..-.."},
    {U'è', ".-..-"},
    {U'ñ', "--.--"},
    {U'ö', "---."},
    {U'ø', "---."},
    {U'ü', "..--"},
}};

// Letters with no sign of their own go out as their base letters, the way the field sends
// them (Č as C, Đ as DJ). Capitals and small letters are listed apart, so the base keeps the
// case typed.
struct BaseLetters {
    std::u32string_view letters;
    std::u32string_view base;
};

constexpr std::array<BaseLetters, 57> kBaseLetters{{
    {U"ÁÂÃĀĂĄ", U"A"},  {U"áâãāăą", U"a"},    {U"ÇĆĈĊČ", U"C"},     {U"çćĉċč", U"c"},
    {U"ĎÐ", U"D"},      {U"ďð", U"d"},        {U"Đ", U"DJ"},        {U"đ", U"dj"},
    {U"Ǆ", U"DZ"},      {U"ǅ", U"Dz"},        {U"ǆ", U"dz"},        {U"ÊËĒĔĖĘĚ", U"E"},
    {U"êëēĕėęě", U"e"}, {U"ĜĞĠĢ", U"G"},      {U"ĝğġģ", U"g"},      {U"ĤĦ", U"H"},
    {U"ĥħ", U"h"},      {U"ÌÍÎÏĨĪĬĮİ", U"I"}, {U"ìíîïĩīĭįı", U"i"}, {U"Ĳ", U"IJ"},
    {U"ĳ", U"ij"},      {U"Ĵ", U"J"},         {U"ĵ", U"j"},         {U"Ķ", U"K"},
    {U"ķĸ", U"k"},      {U"ĹĻĽĿŁ", U"L"},     {U"ĺļľŀł", U"l"},     {U"Ǉ", U"LJ"},
    {U"ǈ", U"Lj"},      {U"ǉ", U"lj"},        {U"ŃŅŇŊ", U"N"},      {U"ńņňŋ", U"n"},
    {U"Ǌ", U"NJ"},      {U"ǋ", U"Nj"},        {U"ǌ", U"nj"},        {U"ÒÓÔÕŌŎŐ", U"O"},
    {U"òóôõōŏő", U"o"}, {U"Œ", U"OE"},        {U"œ", U"oe"},        {U"ŔŖŘ", U"R"},
    {U"ŕŗř", U"r"},     {U"ŚŜŞŠȘ", U"S"},     {U"śŝşšșſ", U"s"},    {U"ẞ", U"SS"},
    {U"ß", U"ss"},      {U"ŢŤŦȚ", U"T"},      {U"ţťŧț", U"t"},      {U"Þ", U"TH"},
    {U"þ", U"th"},      {U"ÙÚÛŨŪŬŮŰŲ", U"U"}, {U"ùúûũūŭůűų", U"u"}, {U"Ŵ", U"W"},
    {U"ŵ", U"w"},       {U"ÝŶŸ", U"Y"},       {U"ýÿŷ", U"y"},       {U"ŹŻŽ", U"Z"},
    {U"źżž", U"z"},
}};

std::string patternOf(char32_t key) {
    for (const Row& row : kTable) {
        if (row.key == key)
            return row.pattern;
    }
    for (const Row& row : kLetterSigns) {
        if (row.key == key)
            return row.pattern;
    }
    return {};
}

}  // namespace

std::string CharToMorse(Text& character) {
    for (auto& c : character)
        c = lower(c);
    // A prosign: its letters' patterns run together, one unit apart and no character gap.
    if (character.size() > 1 && stream::signLength(character) == character.size()) {
        std::string pattern;
        for (std::size_t i = 1; i + 1 < character.size(); ++i)
            pattern += patternOf(character[i]);
        return pattern;
    }
    if (character.size() != 1)
        return {};
    if (const stream::Sign* sign = stream::sign(character[0]))
        return sign->pattern;
    return patternOf(character[0]);
}

Text OnAir(char32_t typed) {
    Text one(1, typed);
    if (!CharToMorse(one).empty())
        return Text(1, typed);
    for (const BaseLetters& b : kBaseLetters) {
        if (b.letters.find(typed) != std::u32string_view::npos)
            return Text(b.base);
    }
    return {};
}

}  // namespace vadazu
