#pragma once
// What a text should key, element by element, and how far the recorded key edges are from it.
#include <string>
#include <vector>

#include "bench/EdgeLog.h"
#include "bench/Stats.h"
#include "engine/Text.h"

namespace vadazu::bench {

// The gap that comes before a key-down.
enum class Gap { First, Intra, Char, Word };

struct Mark {
    int units = 1;  // 1 for a dot, 3 for a dash
    Gap before = Gap::First;
};

// Every character the keyer has a pattern for, in code order, after a few "PARIS " words.
Text benchText(int parisWords, bool withTable);
// The keyer's patterns of `text`, one per character ("/" for a space).
std::vector<std::string> patternsOf(const Text& text);
std::vector<Mark> expectedMarks(const Text& text);

// Nominal gap lengths in units of a keyer: a character gap, a word gap.
struct GapUnits {
    int charGap = 3;
    int wordGap = 7;
};

struct Timing {
    Summary down;            // |key-down span - nominal|
    Summary intra;           // |intra-character gap - U|
    Summary charExtra;       // character gap - nominal (signed)
    Summary wordExtra;       // word gap - nominal (signed)
    double downBiasUs = 0;   // mean signed error of key-down spans
    double intraBiasUs = 0;  // mean signed error of intra-character gaps
    double edgeP99Us = 0;    // p99 of both |error| sets together
    std::string problem;     // not empty when the edges do not match the text
    // Every key-down span's and intra-character gap's signed error (measured - nominal), for
    // the picture.
    std::vector<double> downErrorsUs;
    std::vector<double> intraErrorsUs;
};

Timing analyse(const std::vector<KeyEdge>& edges, const std::vector<Mark>& marks, int unitMs,
               GapUnits nominal);

}  // namespace vadazu::bench
