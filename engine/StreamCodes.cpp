/*
 * Prepares text that enters the send buffer whole. A paste first has its layout characters
 * flattened, then goes through the prosign marking, which can also be used alone.
 */
#include "engine/StreamCodes.h"

namespace vadazu {

Text pastable(const Text& text) {
    Text printable;
    printable.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\n' || c == U'\t' ||
            (c == U'\r' && (i + 1 == text.size() || text[i + 1] != U'\n'))) {
            // A CR with an LF after it misses this branch and is dropped as a control character,
            // so "A", CR, LF, "B" becomes "A B" with one space.
            printable.push_back(U' ');
        } else if (!isControl(c)) {
            printable.push_back(c);
        }
    }
    return markSigns(printable);
}

Text markSigns(const Text& text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'<') {
            out.push_back(text[i]);
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && end - i - 1 < stream::kMaxSignLetters &&
               stream::isLetter(text[end]))
            ++end;
        if (end > i + 1 && end < text.size() && text[end] == U'>') {
            out.push_back(stream::kSignOpen);
            out.append(text, i + 1, end - i - 1);
            out.push_back(stream::kSignClose);
            i = end;
        } else {
            // Only the "<" is consumed here; the letters after it are copied on the next turns.
            out.push_back(stream::kPlainOpen);
        }
    }
    return out;
}

}  // namespace vadazu
