/*
 * Turns rows of signed timing errors into one SVG drawing and, through an external converter, a
 * PNG. errorPlotSvg first scans the samples for their extremes, so that the panels share one
 * scale, and draws the panels into a separate body, because the height in the root element is
 * known only after the last of them. drawPanel puts down ticks and captions and hands its rows to
 * drawRow; its row steps must agree with rowsHeight, which has already fixed where the axis line
 * goes.
 */
#include "bench/ErrorPlot.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "bench/Stats.h"

extern char** environ;

namespace vadazu::bench {

namespace {

constexpr double kWidth = 1400;
constexpr double kMargin = 20;
// Two panels and three margins fill the width: (1400 - 60) / 2 = 670, of which the label and
// figure columns leave 335 for the axis itself.
constexpr double kPanelWidth = (kWidth - 3 * kMargin) / 2;
constexpr double kLabelWidth = 165;
constexpr double kStatsWidth = 170;
constexpr double kRowHeight = 20;
constexpr double kGroupGap = 8;
constexpr double kPanelHead = 24;
constexpr double kPanelFoot = 46;
constexpr double kTop = 100;
constexpr const char* kOurs = "#1b6ca8";
constexpr const char* kPeer = "#d95f02";
constexpr const char* kFont = "Liberation Sans, DejaVu Sans, Arial, sans-serif";

// Adding 1 keeps the logarithm finite at zero, and the sign is put back afterwards: 999 gives 3,
// -9 gives -1.
double symlog(double us) {
    return std::copysign(std::log10(1 + std::abs(us)), us);
}

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// Figures as the tables print them.
std::string figure(double us) {
    char b[32];
    // 12.34 prints as 12.3 and 250.4 as 250.
    std::snprintf(b, sizeof b, us < 100 ? "%.1f" : "%.0f", us);
    return b;
}

std::string plain(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// The sign is split off so that a real minus character can stand before the magnitude: -10000
// becomes "−10 ms", 100 stays "100".
std::string tickLabel(double us) {
    if (us == 0)
        return "0";
    const char* minus = us < 0 ? "\u2212" : "";
    char b[32];
    if (std::abs(us) >= 1000)
        std::snprintf(b, sizeof b, "%s%g ms", minus, std::abs(us) / 1000);
    else
        std::snprintf(b, sizeof b, "%s%g", minus, std::abs(us));
    return b;
}

std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Nearest rank, so the result is a sample and not an interpolation: for 10 samples at 0.25, k is 3
// and the third smallest is returned. The vector must be sorted and not empty; drawRow returns
// early when there are no samples.
double rankOf(const std::vector<double>& sorted, double fraction) {
    const auto k =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(k, 1, sorted.size()) - 1];
}

// The signed sample whose size is at `fraction` of the samples ordered by size.
double bySize(std::vector<double> v, double fraction) {
    // Sorting by magnitude keeps the signs, so the p99 diamond lands on the side where the error
    // lies: of -50, 3 and 20 at 0.99 the answer is -50.
    std::sort(v.begin(), v.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    return rankOf(v, fraction);
}

// Collects elements as text in drawing order, later ones on top. Text content is escaped here, but
// attrs go in as given, so callers must pass ready markup. drawRow also appends to out directly
// for shapes that have no helper.
class Svg {
  public:
    void text(double x, double y, const std::string& s, const std::string& attrs = {}) {
        out += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"" + (attrs.empty() ? "" : " ") +
               attrs + ">" + escaped(s) + "</text>\n";
    }
    void line(double x1, double y1, double x2, double y2, const std::string& attrs) {
        out += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
               num(y2) + "\" " + attrs + "/>\n";
    }
    void rect(double x, double y, double w, double h, const std::string& attrs) {
        out += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) +
               "\" height=\"" + num(h) + "\" " + attrs + "/>\n";
    }
    std::string out;
};

// A row with a unit opens a group and gets a gap before it unless it is the first: units "a", "",
// "b" give 3 * 20 + 8 = 68.
double rowsHeight(const ErrorPanel& p) {
    double h = 0;
    for (std::size_t i = 0; i < p.rows.size(); ++i)
        h += kRowHeight + (i > 0 && !p.rows[i].unit.empty() ? kGroupGap : 0);
    return h;
}

void drawRow(Svg& svg, const SignedLogAxis& axis, const ErrorRow& row, double left, double cy) {
    const std::string colour = row.keyer == "vadazu" ? kOurs : kPeer;
    if (!row.unit.empty())
        svg.text(left, cy + 4, row.unit, "font-size=\"11\" font-weight=\"bold\"");
    svg.text(left + kLabelWidth - 6, cy + 4, row.keyer,
             "font-size=\"11\" text-anchor=\"end\" fill=\"" + colour + "\"");
    const double statsX = left + kPanelWidth - kStatsWidth + 8;
    if (row.errorsUs.empty()) {
        svg.text(axis.x(0) + 4, cy + 4, "no data", "font-size=\"10\" fill=\"#888\"");
        return;
    }
    // The box and bar use the signed order, the printed figures use sizes, so the two medians can
    // differ: errors of -10, 1 and 10 put the bar at 1, while the middle size is 10.
    std::vector<double> sorted = row.errorsUs;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> sizes;
    for (double e : sorted)
        sizes.push_back(std::abs(e));
    const Summary size = summarize(sizes);

    svg.out += "<g fill=\"" + colour + "\" fill-opacity=\"0.35\">\n";
    for (std::size_t i = 0; i < row.errorsUs.size(); ++i) {
        // Spreads the dots over 11 heights by index, so the same data gives the same picture. The
        // first three samples get -5, 2 and -2; scaled by 1.3 the offsets stay within 6.5 of the
        // centre, inside the 20-high row.
        const double jitter = static_cast<double>((i * 7) % 11) - 5;
        svg.out += "<circle cx=\"" + num(axis.x(row.errorsUs[i])) + "\" cy=\"" +
                   num(cy + jitter * 1.3) + "\" r=\"1.6\"/>\n";
    }
    svg.out += "</g>\n";
    const std::string stroke = "stroke=\"" + colour + "\"";
    svg.line(axis.x(sorted.front()), cy, axis.x(sorted.back()), cy, stroke + " stroke-width=\"1\"");
    for (double end : {sorted.front(), sorted.back()})
        svg.line(axis.x(end), cy - 4, axis.x(end), cy + 4, stroke + " stroke-width=\"1\"");
    const double q1 = axis.x(rankOf(sorted, 0.25));
    const double q3 = axis.x(rankOf(sorted, 0.75));
    // At least one unit wide, so the box still shows when both quartiles fall on the same spot.
    svg.rect(q1, cy - 5, std::max(q3 - q1, 1.0), 10,
             "fill=\"" + colour + "\" fill-opacity=\"0.25\" " + stroke);
    const double median = rankOf(sorted, 0.5);
    svg.line(
        axis.x(median), cy - 6, axis.x(median), cy + 6,
        "class=\"median\" data-us=\"" + plain(median) + "\" " + stroke + " stroke-width=\"2.5\"");
    const double p99 = axis.x(bySize(row.errorsUs, 0.99));
    // Starts at the top corner and runs clockwise by relative steps, which centres the diamond on
    // cy.
    svg.out += "<path class=\"p99\" d=\"M" + num(p99) + " " + num(cy - 5) +
               " l4 5 l-4 5 l-4 -5 z\" " + "fill=\"white\" " + stroke + " stroke-width=\"1.5\"/>\n";
    svg.text(statsX, cy + 4,
             figure(size.median) + " / " + figure(size.p99) + " / " + figure(size.max) + "   (" +
                 std::to_string(size.count) + ")",
             "font-size=\"11\" fill=\"" + colour + "\"");
}

// Returns the height used, title and foot included, so that the caller can place the next line of
// panels. Two rows of one group take 24 + 40 + 4 + 46 = 114.
double drawPanel(Svg& svg, const SignedLogAxis& axis, const ErrorPanel& panel, double left,
                 double top) {
    const double plotTop = top + kPanelHead;
    const double plotBottom = plotTop + rowsHeight(panel) + 4;
    svg.text(left, top + 14, panel.title, "font-size=\"13\" font-weight=\"bold\"");
    svg.text(left + kPanelWidth - kStatsWidth + 8, top + 14, "|error| med / p99 / max µs (n)",
             "font-size=\"10\" fill=\"#555\"");
    // Ticks go down before the rows, so that the samples are drawn over the grid lines.
    for (double t : axis.ticks()) {
        const double x = axis.x(t);
        svg.line(x, plotTop - 4, x, plotBottom,
                 std::string("class=\"tick\" data-us=\"") + plain(t) + "\" stroke=\"" +
                     (t == 0 ? "#888" : "#ddd") + "\" stroke-width=\"1\"");
        svg.text(x, plotBottom + 13, tickLabel(t), "font-size=\"10\" text-anchor=\"middle\"");
    }
    svg.line(axis.x(axis.lowUs()), plotBottom, axis.x(axis.highUs()), plotBottom,
             "stroke=\"#444\" stroke-width=\"1\"");
    const std::string axisText = "font-size=\"11\" fill=\"#333\" ";
    svg.text(axis.x(axis.lowUs()), plotBottom + 28, "\u2190 shorter", axisText);
    svg.text((axis.x(axis.lowUs()) + axis.x(axis.highUs())) / 2, plotBottom + 28,
             "error = measured \u2212 intended, µs", axisText + "text-anchor=\"middle\"");
    svg.text(axis.x(axis.highUs()), plotBottom + 28, "longer \u2192",
             axisText + "text-anchor=\"end\"");
    double y = plotTop;
    for (std::size_t i = 0; i < panel.rows.size(); ++i) {
        if (i > 0 && !panel.rows[i].unit.empty())
            y += kGroupGap;
        drawRow(svg, axis, panel.rows[i], left, y + kRowHeight / 2);
        y += kRowHeight;
    }
    return plotBottom + kPanelFoot - top;
}

}  // namespace

SignedLogAxis::SignedLogAxis(double mostNegativeUs, double mostPositiveUs, double left,
                             double right)
    : left_(left), right_(right) {
    // Rounds an extreme outward to a power of ten, with a floor on the exponent: -37 and 1200 give
    // an axis from -100 to 10000, and no errors at all give -10 to 1000. Raising the input to at
    // least 1 keeps the logarithm defined for zero or an extreme on the other side.
    const auto decade = [](double us, int least) {
        return std::pow(10.0, std::max<double>(least, std::ceil(std::log10(std::max(us, 1.0)))));
    };
    low_ = -decade(-mostNegativeUs, 1);
    high_ = decade(mostPositiveUs, 3);
}

double SignedLogAxis::x(double errorUs) const {
    const double t = (symlog(errorUs) - symlog(low_)) / (symlog(high_) - symlog(low_));
    // A value beyond either end is drawn at that end.
    return left_ + std::clamp(t, 0.0, 1.0) * (right_ - left_);
}

std::vector<double> SignedLogAxis::ticks() const {
    std::vector<double> out;
    // Built from left to right: ends of -100 and 1000 give -100, -10, -1, 0, 1, 10, 100, 1000.
    for (double v = low_; v <= -1; v /= 10)
        out.push_back(v);
    out.push_back(0);
    for (double v = 1; v <= high_; v *= 10)
        out.push_back(v);
    return out;
}

std::string errorPlotSvg(const ErrorPlot& plot) {
    // Starting both at zero keeps zero on the axis even when the errors all lie on one side.
    double lowest = 0, highest = 0;
    for (const ErrorPanel& p : plot.panels) {
        for (const ErrorRow& r : p.rows) {
            for (double e : r.errorsUs) {
                lowest = std::min(lowest, e);
                highest = std::max(highest, e);
            }
        }
    }
    const double plotLeft = kLabelWidth;
    const double plotRight = kPanelWidth - kStatsWidth;

    Svg body;
    double top = kTop;
    for (std::size_t i = 0; i < plot.panels.size(); i += 2) {
        double height = 0;
        for (std::size_t j = i; j < std::min(i + 2, plot.panels.size()); ++j) {
            const double left = kMargin + static_cast<double>(j - i) * (kPanelWidth + kMargin);
            const SignedLogAxis axis(lowest, highest, left + plotLeft, left + plotRight);
            // The taller panel of the pair sets the height of the line; with an odd count the last
            // line has just its left panel.
            height = std::max(height, drawPanel(body, axis, plot.panels[j], left, top));
        }
        top += height;
    }

    Svg svg;
    const std::string height = num(top + kMargin);
    svg.out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        num(kWidth) + "\" height=\"" + height + "\" viewBox=\"0 0 " + num(kWidth) + " " + height +
        "\" font-family=\"" + kFont + "\">\n";
    svg.rect(0, 0, kWidth, top + kMargin, "fill=\"white\"");
    svg.text(kMargin, 30, plot.title, "font-size=\"18\" font-weight=\"bold\"");
    svg.text(kMargin, 50, plot.subtitle, "font-size=\"12\" fill=\"#333\"");
    double x = kMargin;
    for (const auto& [name, colour] : {std::pair{"vadazu", kOurs}, std::pair{"libcw", kPeer}}) {
        svg.rect(x, 64, 12, 12, std::string("fill=\"") + colour + "\"");
        svg.text(x + 17, 74, name, "font-size=\"12\"");
        x += 80;
    }
    svg.text(x + 10, 74,
             "each dot one interval; box: middle half; bar: median; diamond: p99 by size; "
             "line: smallest to largest. Log scale past ±10 µs, linear within ±1 µs.",
             "font-size=\"12\" fill=\"#333\"");
    svg.out += body.out;
    svg.out += "</svg>\n";
    return svg.out;
}

std::string writeSvgAndPng(const std::string& svg, const std::string& svgPath,
                           const std::string& pngPath) {
    {
        std::ofstream f(svgPath, std::ios::binary | std::ios::trunc);
        f << svg;
        // The flush brings out buffered write errors, and a file that could not be opened fails
        // here too. Leaving the block closes the file before the converter reads it.
        if (!f.flush())
            return "could not write " + svgPath;
    }
    std::vector<std::string> args{"rsvg-convert", "-o", pngPath, svgPath};
    // argv points into the strings of args, so args must not change from here until the spawn. No
    // shell is involved, so a path with spaces stays one argument.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, argv.data(), environ) != 0)
        return "rsvg-convert not found (Debian: librsvg2-bin); no PNG";
    int status = 0;
    // A signal may interrupt the wait, which is then repeated; on any other error the converter's
    // result cannot be learnt.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return "rsvg-convert: lost track of it; no PNG";
    }
    // Death by a signal counts as failure, as does a nonzero exit status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "rsvg-convert failed; no PNG";
    return {};
}

}  // namespace vadazu::bench
