/*
 * Builds the text a keyer is to send, turns it into the marks it should key, and compares recorded
 * key edges with those marks. The marks carry lengths and gap kinds in units only, so one list
 * serves keyers with different nominal gaps; the unit and those gaps enter in analyse. Edges must
 * alternate down and up, two for each mark, because edge and mark are matched by position alone.
 */
#include "bench/Timeline.h"

#include <cmath>
#include <numeric>

#include "engine/Morse.h"

namespace vadazu::bench {

Text benchText(int parisWords, bool withTable) {
    Text text;
    for (int i = 0; i < parisWords; ++i)
        text += U"PARIS ";
    if (withTable) {
        // Capitals are the same rows as small letters.
        for (char32_t c = U'!'; c <= U'~'; ++c) {
            Text one(1, c);
            if (!(c >= U'A' && c <= U'Z') && !CharToMorse(one).empty())
                text += c;
        }
    }
    // A space last would be taken as the end of the buffer, not sent.
    while (!text.empty() && text.back() == U' ')
        text.pop_back();
    return text;
}

std::vector<std::string> patternsOf(const Text& text) {
    std::vector<std::string> out;
    for (char32_t c : text) {
        Text one(1, c);
        out.push_back(CharToMorse(one));
    }
    return out;
}

std::vector<Mark> expectedMarks(const Text& text) {
    std::vector<Mark> marks;
    bool wordBreak = false;
    for (const std::string& pattern : patternsOf(text)) {
        bool firstOfChar = true;
        for (char e : pattern) {
            // A space or "/" only notes a word break, which waits for the next real element: "E T"
            // gives a dot with Gap::First and a dash with Gap::Word, "ET" the same dash with
            // Gap::Char.
            if (e == '/' || e == ' ') {
                wordBreak = true;
                continue;
            }
            Gap before = Gap::Intra;
            if (marks.empty())
                before = Gap::First;
            else if (firstOfChar)
                before = wordBreak ? Gap::Word : Gap::Char;
            marks.push_back({e == '-' ? 3 : 1, before});
            firstOfChar = false;
            wordBreak = false;
        }
    }
    return marks;
}

Timing analyse(const std::vector<KeyEdge>& edges, const std::vector<Mark>& marks, int unitMs,
               GapUnits nominal) {
    Timing t;
    // One lost or extra edge would shift every later pair, so a wrong count ends the analysis with
    // a problem and no figures.
    if (edges.size() != 2 * marks.size()) {
        t.problem = "recorded " + std::to_string(edges.size()) + " key edges, expected " +
                    std::to_string(2 * marks.size());
        return t;
    }
    const double unitUs = unitMs * 1000.0;
    std::vector<double> down, intra, charExtra, wordExtra;
    double downSum = 0, intraSum = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const KeyEdge& on = edges[2 * i];
        const KeyEdge& off = edges[2 * i + 1];
        if (!on.down || off.down) {
            t.problem = "key edges out of order at element " + std::to_string(i);
            return t;
        }
        // A dash at a 20 ms unit is nominally 60000 µs; held for 60.04 ms it gives +40. The sign
        // goes to the bias and the picture, the size to the percentiles.
        const double spanErr =
            static_cast<double>(off.ns - on.ns) / 1000.0 - marks[i].units * unitUs;
        down.push_back(std::abs(spanErr));
        t.downErrorsUs.push_back(spanErr);
        downSum += spanErr;
        if (i == 0)
            continue;
        const double gapUs = static_cast<double>(on.ns - edges[2 * i - 1].ns) / 1000.0;
        switch (marks[i].before) {
            case Gap::Intra:
                intra.push_back(std::abs(gapUs - unitUs));
                t.intraErrorsUs.push_back(gapUs - unitUs);
                intraSum += gapUs - unitUs;
                break;
            case Gap::Char:
                charExtra.push_back(gapUs - nominal.charGap * unitUs);
                break;
            case Gap::Word:
                wordExtra.push_back(gapUs - nominal.wordGap * unitUs);
                break;
            case Gap::First:
                break;
        }
    }
    t.downBiasUs = down.empty() ? 0 : downSum / static_cast<double>(down.size());
    t.intraBiasUs = intra.empty() ? 0 : intraSum / static_cast<double>(intra.size());
    // The joint p99 needs both sets, so they are copied before down and intra are moved away.
    std::vector<double> both = down;
    both.insert(both.end(), intra.begin(), intra.end());
    t.edgeP99Us = summarize(both).p99;
    t.down = summarize(std::move(down));
    t.intra = summarize(std::move(intra));
    t.charExtra = summarize(std::move(charExtra));
    t.wordExtra = summarize(std::move(wordExtra));
    return t;
}

}  // namespace vadazu::bench
