/*
 * Supplies the operator's texts: a lookup through the installed translator, a change of script for
 * system messages, and the filling of place-holders. The script change decodes to characters,
 * swaps letters by table and encodes again. It applies to system texts only when the environment
 * names Serbian.
 */
#include "engine/Translate.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/Text.h"

namespace vadazu {

namespace {
std::atomic<Translator> installed{nullptr};
}  // namespace

void setTranslator(Translator translator) {
    installed.store(translator);
}

std::string translate(const char* context, const char* source) {
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // installs a translator in between.
    const Translator t = installed.load();
    return t ? t(context, source) : std::string(source);
}

std::string serbianLatin(std::string_view text) {
    // Serbian Cyrillic, U+0400 ... U+045F, letter by letter: Љ, Њ and Џ are two Latin letters.
    static constexpr std::u32string_view kCyrillic =
        U"АБВГДЂЕЖЗИЈКЛЉМНЊОПРСТЋУФХЦЧЏШабвгдђежзијклљмнњопрстћуфхцчџш";
    static constexpr std::array<std::u32string_view, 60> kLatin{
        U"A", U"B",  U"V", U"G", U"D", U"Đ", U"E", U"Ž", U"Z", U"I", U"J", U"K", U"L", U"Lj", U"M",
        U"N", U"Nj", U"O", U"P", U"R", U"S", U"T", U"Ć", U"U", U"F", U"H", U"C", U"Č", U"Dž", U"Š",
        U"a", U"b",  U"v", U"g", U"d", U"đ", U"e", U"ž", U"z", U"i", U"j", U"k", U"l", U"lj", U"m",
        U"n", U"nj", U"o", U"p", U"r", U"s", U"t", U"ć", U"u", U"f", U"h", U"c", U"č", U"dž", U"š"};
    static_assert(kCyrillic.size() == kLatin.size());
    Text out;
    for (char32_t c : fromBytes(text)) {
        // The position in one table is the index in the other, so both must keep the same order: Њ
        // is at 16, and kLatin[16] is "Nj". Characters not in the table pass unchanged, which
        // leaves Latin text as it was.
        const std::size_t at = kCyrillic.find(c);
        if (at == std::u32string_view::npos)
            out += c;
        else
            out += kLatin[at];
    }
    return toUtf8(out);
}

// The language the C library's messages are in, as the environment names it.
std::string_view messagesLanguage() {
    // The first of these that is set and not empty decides; the later ones are not looked at.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            // Outside the C locale LANGUAGE comes first, as gettext takes it.
            const char* language = std::getenv("LANGUAGE");
            if (language && *language && std::strcmp(v, "C") != 0 && std::strcmp(v, "POSIX") != 0)
                return language;
            return v;
        }
    }
    return {};
}

std::string systemText(std::string text) {
    // A prefix test, because the value may carry more, such as "sr_RS.UTF-8" or the list "sr:en".
    // In a list only the first language counts.
    if (messagesLanguage().starts_with("sr"))
        return serbianLatin(text);
    return text;
}

std::string fill(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(text[i + 1] - '1');
            // A number without an argument stays in the text: with two arguments, "%3" is copied
            // as it is.
            if (n < args.size()) {
                out += *(args.begin() + n);
                // Steps over the digit; the loop's own increment steps over the "%".
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace vadazu
