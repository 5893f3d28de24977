#pragma once
// Order statistics of a set of measurements, in microseconds.
#include <cstddef>
#include <vector>

namespace vadazu::bench {

struct Summary {
    std::size_t count = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
    double mean = 0;
};

// Nearest-rank percentiles: p99 of 50 samples is the largest one, never an interpolation that
// hides it.
Summary summarize(std::vector<double> values);

}  // namespace vadazu::bench
