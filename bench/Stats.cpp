/*
 * Reduces a list of values to count, median, 99th percentile, maximum and mean; an empty list
 * gives a default Summary.
 */
#include "bench/Stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vadazu::bench {

namespace {
// Needs sorted, non-empty input. Half of 5 values is 2.5, rounded up to the third; for 4 values it
// is the second, without averaging.
double rank(const std::vector<double>& sorted, double fraction) {
    const auto n = static_cast<double>(sorted.size());
    const auto k = static_cast<std::size_t>(std::ceil(fraction * n));
    return sorted[std::clamp<std::size_t>(k, 1, sorted.size()) - 1];
}
}  // namespace

Summary summarize(std::vector<double> values) {
    Summary s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.count = values.size();
    s.median = rank(values, 0.5);
    s.p99 = rank(values, 0.99);
    s.max = values.back();
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(s.count);
    return s;
}

}  // namespace vadazu::bench
