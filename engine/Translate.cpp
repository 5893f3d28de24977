#include "engine/Translate.h"

#include <atomic>

namespace vadazu {

namespace {
std::atomic<Translator> installed{nullptr};
}  // namespace

void setTranslator(Translator translator) {
    installed.store(translator);
}

std::string translate(const char* context, const char* source) {
    const Translator t = installed.load();
    return t ? t(context, source) : std::string(source);
}

std::string fill(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace vadazu
