/*
 * Converts between bytes and the one-element-per-character texts of the keyer, and reads trimmed
 * fields and whole numbers out of them. Decoding tests one sequence at a time and falls back to
 * single bytes, so bad input never stops it. The number reader for bytes widens them and uses the
 * one for characters.
 */
#include "engine/Text.h"

#include <algorithm>

namespace vadazu {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8Sequence(std::string_view s, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        out = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07u;
    } else {
        // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin overlong ones, and
        // from 0xF5 on the value would pass U+10FFFF.
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // Two-byte overlongs are already excluded by the lead byte starting at 0xC2. Surrogates are
    // refused because they are no characters of their own.
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return len;
}

}  // namespace

Text fromBytes(std::string_view bytes) {
    Text out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(bytes, i, cp);
        if (n == 0) {
            // Only one byte is used up, so a valid sequence right behind a bad byte is still
            // found: 0xE9 0x41 gives U+00E9 and then "A".
            out.push_back(static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            out.push_back(cp);
            i += n;
        }
    }
    return out;
}

std::string toUtf8(const Text& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string_view trimmedBlanks(std::string_view s, std::string_view what) {
    const auto first = s.find_first_not_of(what);
    if (first == std::string_view::npos)
        return {};
    // The result is a view into `s` and lives no longer than the bytes behind it.
    return s.substr(first, s.find_last_not_of(what) - first + 1);
}

std::optional<std::int64_t> wholeNumber(std::u32string_view t) {
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == U'+' || t[i] == U'-')) {
        negative = t[i] == U'-';
        ++i;
    }
    // Empty text and a sign alone are not numbers.
    if (i == t.size())
        return std::nullopt;
    std::int64_t n = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < U'0' || t[i] > U'9')
            return std::nullopt;
        // Capping at every digit keeps the product far inside 64 bits, however long the run. Once
        // at 2^40, another digit multiplies by ten and is capped to 2^40 again.
        n = std::min<std::int64_t>(n * 10 + (t[i] - U'0'), INT64_C(1) << 40);
    }
    return negative ? -n : n;
}

std::optional<std::int64_t> wholeNumber(std::string_view s) {
    return wholeNumber(Text(s.begin(), s.end()));
}

}  // namespace vadazu
