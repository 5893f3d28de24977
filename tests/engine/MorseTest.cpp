// The Morse table row by row, written from the International Morse Code and not from the
// table in the code, and the letters of other languages: their own signs, else their base
// letters.
#include <gtest/gtest.h>

#include "engine/Morse.h"
#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

struct Sign {
    char32_t key;
    const char* pattern;
};

// International Morse Code: the letters, the accented e, the figures, and the punctuation
// and signs that are characters.
constexpr Sign kInternational[] = {
    {U'a', ".-"},     {U'b', "-..."},    {U'c', "-.-."},   {U'd', "-.."},    {U'e', "."},
    {U'f', "..-."},   {U'g', "--."},     {U'h', "...."},   {U'i', ".."},     {U'j', ".---"},
    {U'k', "-.-"},    {U'l', ".-.."},    {U'm', "--"},     {U'n', "-."},     {U'o', "---"},
    {U'p', ".--."},   {U'q', "--.-"},    {U'r', ".-."},    {U's', "..."},    {U't', "-"},
    {U'u', "..-"},    {U'v', "...-"},    {U'w', ".--"},    {U'x', "-..-"},   {U'y', "-.--"},
    {U'z', "--.."},   {U'é', "..-.."},   {U'1', ".----"},  {U'2', "..---"},  {U'3', "...--"},
    {U'4', "....-"},  {U'5', "....."},   {U'6', "-...."},  {U'7', "--..."},  {U'8', "---.."},
    {U'9', "----."},  {U'0', "-----"},   {U'.', ".-.-.-"}, {U',', "--..--"}, {U':', "---..."},
    {U'?', "..--.."}, {U'\'', ".----."}, {U'-', "-....-"}, {U'/', "-..-."},  {U')', "-.--.-"},
    {U'"', ".-..-."}, {U'=', "-...-"},   {U'+', ".-.-."},  {U'@', ".--.-."},
};

// The keyer's own rows: the space is the word space, every bracket goes out as the closing
// bracket's sign (the code's own sign for the opening one is not used), and two signs in common
// use beyond the code.
constexpr Sign kKeyer[] = {
    {U' ', "/"},      {U'(', "-.--.-"}, {U'[', "-.--.-"},
    {U']', "-.--.-"}, {U';', "-.-.-."}, {U'$', "...-..-"},
};

// Letters of other languages with signs of their own in common use.
constexpr Sign kLetterSigns[] = {
    {U'ä', ".-.-"},  {U'æ', ".-.-"}, {U'à', ".--.-"}, {U'å', ".--.-"}, {U'è', ".-..-"},
    {U'ñ', "--.--"}, {U'ö', "---."}, {U'ø', "---."},  {U'ü', "..--"},
};

// The capital of a small letter of these tables: ASCII and the Latin-1 letters.
char32_t capital(char32_t c) {
    if (c >= U'a' && c <= U'z')
        return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    return c;
}

std::string patternOf(char32_t c) {
    Text one(1, c);
    return CharToMorse(one);
}

TEST(Morse, EveryRowOfTheTableInEitherCase) {
    auto check = [](const Sign& s) {
        EXPECT_EQ(patternOf(s.key), s.pattern) << toUtf8(Text(1, s.key));
        EXPECT_EQ(patternOf(capital(s.key)), s.pattern) << toUtf8(Text(1, capital(s.key)));
    };
    for (const Sign& s : kInternational)
        check(s);
    for (const Sign& s : kKeyer)
        check(s);
    for (const Sign& s : kLetterSigns)
        check(s);
}

TEST(Morse, CharactersWithNoSign) {
    for (const Text& t : {Text(U"#"), Text(U"%"), Text(U"\r"), Text(U"\b"), Text(U"\t"), Text(U"č"),
                          Text(U"Đ"), Text(U"×"), Text(U""), Text(U"ab")}) {
        Text copy = t;
        EXPECT_EQ(CharToMorse(copy), "") << toUtf8(t);
    }
}

TEST(Morse, OnAirIsTheSignOrTheBaseLettersInTheCaseTyped) {
    struct Case {
        char32_t typed;
        Text air;
    };
    for (const Case& c :
         {Case{U'Č', U"C"},  Case{U'č', U"c"},  Case{U'Ć', U"C"}, Case{U'ć', U"c"},
          Case{U'Š', U"S"},  Case{U'š', U"s"},  Case{U'Ž', U"Z"}, Case{U'ž', U"z"},
          Case{U'Đ', U"DJ"}, Case{U'đ', U"dj"}, Case{U'Ł', U"L"}, Case{U'ő', U"o"},
          Case{U'ß', U"ss"}, Case{U'Ä', U"Ä"},  Case{U'ü', U"ü"}, Case{U'É', U"É"},
          Case{U'q', U"q"},  Case{U' ', U" "},  Case{U'#', U""},  Case{U'\r', U""}}) {
        EXPECT_EQ(OnAir(c.typed), c.air) << toUtf8(Text(1, c.typed));
    }
    // Whatever a letter of the Latin blocks goes out as has signs all through.
    for (char32_t c = 0xC0; c <= 0x24F; ++c) {
        for (char32_t a : OnAir(c))
            EXPECT_NE(patternOf(a), "") << toUtf8(Text(1, c));
    }
}

}  // namespace
}  // namespace vadazu::test
