#pragma once
// A picture of key-edge errors (measured - intended, µs): for each panel (a load and a kind of
// interval) one row per unit and keyer, every sample as a dot, a box over the middle half, the
// median, and the p99 and largest error by size, all on one signed logarithmic axis so that
// errors of 1 µs and of 5 ms are both readable. Written as plain SVG text; the PNG comes from
// rsvg-convert.
#include <string>
#include <vector>

namespace vadazu::bench {

struct ErrorRow {
    std::string unit;              // shown on the first row of a unit, e.g. "60 ms · 20 WPM"
    std::string keyer;             // "vadazu" is drawn in the first colour, any other in the second
    std::vector<double> errorsUs;  // signed; empty: drawn as "no data"
};

struct ErrorPanel {
    std::string title;
    std::vector<ErrorRow> rows;
};

struct ErrorPlot {
    std::string title;
    std::string subtitle;            // which run made it
    std::vector<ErrorPanel> panels;  // laid out two to a line
};

// x = sign(e) * log10(1 + |e| / 1 µs): linear within a microsecond of zero, a decade per step
// past ten. One axis for every panel, wide enough for the largest error either way.
class SignedLogAxis {
  public:
    SignedLogAxis(double mostNegativeUs, double mostPositiveUs, double left, double right);
    double x(double errorUs) const;
    // Tick values: 0 and the powers of ten out to the axis's ends.
    std::vector<double> ticks() const;
    double lowUs() const { return low_; }
    double highUs() const { return high_; }

  private:
    double low_, high_;
    double left_, right_;
};

std::string errorPlotSvg(const ErrorPlot& plot);

// Writes `svg` to `svgPath` and converts it to `pngPath` with rsvg-convert. Returns an empty
// string, or what went wrong (the SVG may still have been written).
std::string writeSvgAndPng(const std::string& svg, const std::string& svgPath,
                           const std::string& pngPath);

}  // namespace vadazu::bench
