// The bench's picture of key-edge errors: well-formed SVG whatever the labels say, and every
// mark where the axis puts its value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "bench/ErrorPlot.h"

namespace vadazu::bench {
namespace {

// Checks the error plot by rendering it to SVG and reading the text back as XML, so the assertions
// rest on the written markup. parse() walks the elements once into a Parsed, and marksOf() then
// picks the marks of one class in document order. Tests index those results by row, so the order
// in which panels and rows are added matters. The axis is also tested by itself, and the last test
// goes through real files in a temporary directory.
struct Mark {
    std::string cls;
    double x = 0;
    std::string us;
};

struct Parsed {
    std::string error;
    int circles = 0;
    std::vector<Mark> marks;  // lines and paths with a class
    std::vector<std::string> texts;
    std::map<std::string, double> tickX;  // by data-us, first panel
};

// The last error found wins: a malformed document overwrites a complaint about the root. Callers
// assert an empty error first, because the other fields hold just what was read before the reader
// stopped.
Parsed parse(const std::string& svg) {
    Parsed p;
    QXmlStreamReader r(QString::fromStdString(svg));
    bool root = true;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = r.name().toString().toStdString();
        if (root && name != "svg")
            p.error = "root element is " + name;
        root = false;
        // Attributes are copied out here because readElementText() below moves the reader on to
        // the end of the text element.
        const auto attrs = r.attributes();
        const std::string cls = attrs.value("class").toString().toStdString();
        const std::string us = attrs.value("data-us").toString().toStdString();
        if (name == "circle")
            ++p.circles;
        if (name == "text")
            p.texts.push_back(r.readElementText().toStdString());
        if (cls.empty())
            continue;
        // For a path "M12.5 40 L...", dropping the M and cutting at the first space gives 12.5.
        // Other elements with a class are recorded too, with x left at 0.
        double x = 0;
        if (name == "line")
            x = attrs.value("x1").toDouble();
        else if (name == "path")  // "M<x> <y> ..."
            x = attrs.value("d").mid(1).split(' ').front().toDouble();
        // The first tick of a value wins, so panels further down that repeat it do not replace its
        // position.
        if (cls == "tick" && !p.tickX.count(us))
            p.tickX[us] = x;
        p.marks.push_back({cls, x, us});
    }
    if (r.hasError())
        p.error = r.errorString().toStdString();
    return p;
}

// The pointers lead into p.marks, so p must outlive the result and its marks must not change
// meanwhile.
std::vector<const Mark*> marksOf(const Parsed& p, const std::string& cls) {
    std::vector<const Mark*> out;
    for (const Mark& m : p.marks) {
        if (m.cls == cls)
            out.push_back(&m);
    }
    return out;
}

TEST(ErrorPlot, WellFormedWhateverTheLabelsHold) {
    ErrorPlot plot{"Errors <&> \"quoted\" 'single'", "run of µ − ≤ & more", {}};
    plot.panels.push_back(
        {"A & B <panel>",
         {{"60 ms · 20 WPM", "vadazu", {0.5, -1.2, 3.0}}, {"", "libcw <x>", {90, 120, -4000}}}});
    plot.panels.push_back({"empty rows", {{"10 ms", "vadazu", {}}, {"", "libcw", {}}}});
    plot.panels.push_back({"third panel, second line", {{"20 ms", "vadazu", {7}}}});
    const Parsed p = parse(errorPlotSvg(plot));
    ASSERT_EQ(p.error, "");
    // 3 + 3 + 0 + 0 + 1 samples over the five rows.
    EXPECT_EQ(p.circles, 7);  // one dot per sample
    // Two of the five rows have no samples and so get neither a median nor a p99 mark.
    EXPECT_EQ(marksOf(p, "median").size(), 3u);
    EXPECT_EQ(marksOf(p, "p99").size(), 3u);
    const auto has = [&](const std::string& s) {
        return std::find(p.texts.begin(), p.texts.end(), s) != p.texts.end();
    };
    // The reader decodes entities, so a correctly escaped label comes back exactly as it was
    // given.
    EXPECT_TRUE(has("Errors <&> \"quoted\" 'single'"));
    EXPECT_TRUE(has("libcw <x>"));
    EXPECT_TRUE(has("no data"));
}

TEST(ErrorPlot, AxisIsSignedLogarithmicAndCoversTheData) {
    // The ends move outward to powers of ten: -5 becomes -10 and 1500 becomes 10000. The last two
    // arguments are the positions of those ends.
    const SignedLogAxis axis(-5, 1500, 100, 500);
    EXPECT_EQ(axis.lowUs(), -10);
    EXPECT_EQ(axis.highUs(), 10000);
    EXPECT_EQ(axis.ticks(), (std::vector<double>{-10, -1, 0, 1, 10, 100, 1000, 10000}));
    EXPECT_DOUBLE_EQ(axis.x(-10), 100);
    EXPECT_DOUBLE_EQ(axis.x(10000), 500);
    // Symmetric about zero, about a decade per step past ten.
    EXPECT_NEAR(axis.x(10) - axis.x(0), axis.x(0) - axis.x(-10), 1e-9);
    // The tolerance grows from 1% to 5% towards zero, because a scale that passes through zero
    // cannot be purely logarithmic there.
    const double decade = axis.x(1000) - axis.x(100);
    EXPECT_NEAR(axis.x(10000) - axis.x(1000), decade, 0.01 * decade);
    EXPECT_NEAR(axis.x(100) - axis.x(10), decade, 0.05 * decade);
    // Strictly increasing from end to end; outside values stay at the ends.
    double last = -1;
    // Steps of 0.5 are exact in binary, so the loop really reaches 10000.
    for (double us = -10; us <= 10000; us += 0.5) {
        EXPECT_GT(axis.x(us), last) << us;
        last = axis.x(us);
    }
    EXPECT_EQ(axis.x(-1e6), 100);
    EXPECT_EQ(axis.x(1e6), 500);
    // Small data still get the axis from -10 µs to 1 ms.
    const SignedLogAxis small(0, 2, 0, 1);
    EXPECT_EQ(small.lowUs(), -10);
    EXPECT_EQ(small.highUs(), 1000);
}

TEST(ErrorPlot, MarksSitWhereTheTicksPutTheirValues) {
    // 50 samples: 49 small and one large early one, which by size is the p99 (nearest rank).
    std::vector<double> early(49, 2.0);
    // Nearest rank takes sample ceil(0.99 * 50) = 50, the largest by size, which is -300; the
    // median stays 2.
    early.push_back(-300);
    ErrorPlot plot{"t", "s", {}};
    plot.panels.push_back({"p",
                           {{"60 ms", "vadazu", std::vector<double>(20, 100.0)},
                            {"", "libcw", {1000, 1000, 1000, -5}},
                            {"20 ms", "vadazu", early}}});
    const Parsed p = parse(errorPlotSvg(plot));
    ASSERT_EQ(p.error, "");
    // Checked first because at() below throws on a missing tick.
    ASSERT_TRUE(p.tickX.count("-1000") && p.tickX.count("-100") && p.tickX.count("0") &&
                p.tickX.count("100") && p.tickX.count("1000"));
    const auto medians = marksOf(p, "median");
    const auto p99s = marksOf(p, "p99");
    ASSERT_EQ(medians.size(), 3u);
    ASSERT_EQ(p99s.size(), 3u);
    // Marks follow row order. In the second row the sorted samples are -5, 1000, 1000, 1000, so
    // median and p99 are both 1000.
    EXPECT_NEAR(medians[0]->x, p.tickX.at("100"), 0.1);
    EXPECT_NEAR(medians[1]->x, p.tickX.at("1000"), 0.1);
    EXPECT_NEAR(p99s[1]->x, p.tickX.at("1000"), 0.1);
    EXPECT_GT(medians[2]->x, p.tickX.at("0"));
    // The p99 by size keeps its sign: left of zero, between -1 ms and -100 µs.
    EXPECT_GT(p99s[2]->x, p.tickX.at("-1000"));
    EXPECT_LT(p99s[2]->x, p.tickX.at("-100"));
}

TEST(ErrorPlot, WritesSvgAndPng) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vadazu-plot-" + std::to_string(getpid()));
    // The process id in the name keeps test runs at the same time out of each other's files.
    std::filesystem::create_directories(dir);
    ErrorPlot plot{"t", "s", {{"p", {{"60 ms", "vadazu", {1, 2, 3}}}}}};
    const std::string svg = (dir / "e.svg").string();
    const std::string png = (dir / "e.png").string();
    EXPECT_EQ(writeSvgAndPng(errorPlotSvg(plot), svg, png), "");
    std::ifstream f(png, std::ios::binary);
    // Zeroed so that a missing or short file fails the signature comparison instead of reading
    // indeterminate bytes.
    char head[8] = {};
    f.read(head, sizeof head);
    EXPECT_EQ(std::string(head, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The parent directories do not exist, so the SVG cannot be opened and a non-empty error must
    // come back.
    EXPECT_NE(writeSvgAndPng("<svg/>", (dir / "no/such/e.svg").string(), png), "");
    // Reached even after a failed check, since the test uses EXPECT and not ASSERT, which would
    // return early and leave the directory behind.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vadazu::bench
