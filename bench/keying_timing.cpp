// Keying timing of the engine against libcw: the same text at the same units, key edges stamped
// with the same clock, on an idle machine and with every core busy; then the engine's idle CPU,
// and the program's start-up time and peak memory.
#include <sys/utsname.h>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BufferCost.h"
#include "bench/CpuLoad.h"
#include "bench/EngineRig.h"
#include "bench/ErrorPlot.h"
#include "bench/LibcwRig.h"
#include "bench/ProgramCost.h"
#include "bench/Startup.h"
#include "bench/Timeline.h"
#include "bench/WakeFloor.h"
#include "platform/LinuxClock.h"

namespace vadazu::bench {
namespace {

// Units above this send 'PARIS ' only (unless --full): the whole table at 60 ms takes a minute.
constexpr int kLongUnitMs = 40;
constexpr double kIdleSeconds = 10.0;

// The defaults run everything except the long texts and the picture; parse switches parts off or
// on from here.
struct Options {
    std::vector<int> units{60, 20, 10};
    bool full = false;
    bool realtime = true;
    bool idleRuns = true;
    bool loaded = true;
    bool idleCpu = true;
    bool libcw = true;
    bool startup = true;
    bool wakeFloor = true;
    bool programCost = true;
    int startupRuns = 5;
    std::string program;
    std::string plotDir;  // where the picture of the errors goes; empty: none
};

// problem comes from the rig or from analyse; when it is not empty, printTable shows it in place
// of the figures.
struct Row {
    Timing timing;
    double cpuPercent = 0;
    std::string problem;
};

// One unit's runs of the same text. libcw is empty when that keyer is left out, which is different
// from a run of it that failed: that one has a Row with a problem.
struct UnitResult {
    int unitMs = 0;
    std::size_t marks = 0;
    std::string textName;
    Row ours;
    std::optional<Row> libcw;
    bool libcwBySpeed = true;
};

void usage() {
    std::puts(
        "usage: keying_timing [--units 60,20,10] [--full] [--no-realtime] [--no-idle-runs] "
        "[--no-load]\n"
        "                     [--no-idle-cpu] [--no-libcw] [--no-startup] [--startup-runs N]\n"
        "                     [--no-wake-floor] [--no-program-cost] [--program PATH]\n"
        "                     [--plot DIR] [--no-plot]\n"
        "  --full          send the whole text at every unit (about six minutes)\n"
        "  --no-realtime   do not ask for real-time priority for the keying thread\n"
        "  --program PATH  the vadazu program for the start-up figures (default: beside bench/)\n"
        "  --plot DIR      draw the key-down span and intra-character gap errors, vadazu beside\n"
        "                  libcw, into DIR/keying-errors.svg and .png (tools/bench.sh: docs/)\n"
        "  --no-plot       no picture");
}

// Empty means the arguments are wrong and the message has been printed; --help leaves the program
// from inside. Options are taken in order, so the later of two wins, as in --plot DIR followed by
// --no-plot.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    std::error_code ec;
    // From /x/bench/keying_timing the default becomes /x/console/vadazu. With the error code, a
    // failed lookup leaves the path empty instead of throwing.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        o.program = (self.parent_path().parent_path() / "console" / "vadazu").string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i, so the value is not read as an option itself. A missing value comes back
        // empty: --units then has no item and is refused.
        const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--units") {
            o.units.clear();
            std::stringstream s(value());
            std::string item;
            while (std::getline(s, item, ','))
                o.units.push_back(std::atoi(item.c_str()));
            // atoi turns an item that is no number into 0, which the range test refuses with the
            // rest. The lower limit also keeps 1200 / unit from dividing by zero.
            if (o.units.empty() || std::any_of(o.units.begin(), o.units.end(),
                                               [](int u) { return u < 1 || u > 199; })) {
                std::fprintf(stderr, "keying_timing: units are whole milliseconds, 1 to 199\n");
                return std::nullopt;
            }
        } else if (a == "--help" || a == "-h") {
            usage();
            std::exit(0);
        } else if (a == "--full") {
            o.full = true;
        } else if (a == "--no-realtime") {
            o.realtime = false;
        } else if (a == "--no-idle-runs") {
            o.idleRuns = false;
        } else if (a == "--no-load") {
            o.loaded = false;
        } else if (a == "--no-idle-cpu") {
            o.idleCpu = false;
        } else if (a == "--no-libcw") {
            o.libcw = false;
        } else if (a == "--no-program-cost") {
            o.programCost = false;
        } else if (a == "--no-startup") {
            o.startup = false;
        } else if (a == "--no-wake-floor") {
            o.wakeFloor = false;
        } else if (a == "--startup-runs") {
            o.startupRuns = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--program") {
            o.program = value();
        } else if (a == "--plot") {
            o.plotDir = value();
        } else if (a == "--no-plot") {
            o.plotDir.clear();
        } else {
            usage();
            return std::nullopt;
        }
    }
    return o;
}

// 12.34 prints as 12.3 and 250.6 as 251; the size alone decides, so -12.34 keeps its tenth too.
std::string us(double v) {
    char b[32];
    std::snprintf(b, sizeof b, std::abs(v) < 100 ? "%.1f" : "%.0f", v);
    return b;
}

// A reference of 0 has no ratio and prints as a dash, so callers may pass a figure that is still
// 0.
std::string ratio(double ours, double theirs) {
    if (theirs == 0)
        return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", ours / theirs);
    return b;
}

std::string fixed(double v, int decimals) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// A file that cannot be read gives an empty string, so a system without one of these entries only
// leaves a blank in the report.
std::string firstLine(const char* path) {
    std::ifstream f(path);
    std::string s;
    std::getline(f, s);
    return s;
}

// Edges are analysed only if the sending itself went well. A mismatch found by analyse is copied
// up to row.problem, so later code has one place to look. The CPU share is kept either way.
Row measure(const SendResult& r, const std::vector<Mark>& marks, int unitMs, GapUnits gaps) {
    Row row;
    row.problem = r.problem;
    row.cpuPercent = r.cpuPercent();
    if (row.problem.empty()) {
        row.timing = analyse(r.edges, marks, unitMs, gaps);
        row.problem = row.timing.problem;
    }
    return row;
}

// The figures of one row, in the order of the table's columns.
std::vector<double> figures(const Row& r) {
    const Timing& t = r.timing;
    // printTable reads these by index, a[0] to a[10]: three for key-down spans, three for intra
    // gaps, two each for character and word gaps, then CPU. A new figure has to be added in both
    // places.
    return {t.down.median,      t.down.p99,      t.down.max,         t.intra.median,
            t.intra.p99,        t.intra.max,     t.charExtra.median, t.charExtra.max,
            t.wordExtra.median, t.wordExtra.max, r.cpuPercent};
}

void printTable(const std::string& title, const std::vector<UnitResult>& results) {
    std::printf("\n### %s\n\n", title.c_str());
    std::puts(
        "| unit | keyer | key-down error med / p99 / max µs | intra gap error med / p99 / max µs "
        "| char gap extra med / max µs | word gap extra med / max µs | CPU % of a core |");
    std::puts("|---|---|---|---|---|---|---|");
    for (const UnitResult& u : results) {
        // A failed run fills the third cell with its problem and leaves the other four empty,
        // which keeps the seven columns of the table.
        const auto line = [&](const char* who, const Row& r) {
            if (!r.problem.empty()) {
                std::printf("| %d ms | %s | %s | | | | |\n", u.unitMs, who, r.problem.c_str());
                return;
            }
            const Timing& t = r.timing;
            std::printf("| %d ms | %s | %s / %s / %s | %s / %s / %s | %s / %s | %s / %s | %s |\n",
                        u.unitMs, who, us(t.down.median).c_str(), us(t.down.p99).c_str(),
                        us(t.down.max).c_str(), us(t.intra.median).c_str(), us(t.intra.p99).c_str(),
                        us(t.intra.max).c_str(), us(t.charExtra.median).c_str(),
                        us(t.charExtra.max).c_str(), us(t.wordExtra.median).c_str(),
                        us(t.wordExtra.max).c_str(), fixed(r.cpuPercent, 2).c_str());
        };
        line("vadazu", u.ours);
        if (!u.libcw)
            continue;
        line(u.libcwBySpeed ? "libcw" : "libcw (tones)", *u.libcw);
        // Ratios need figures on both sides, so one failed run drops this line.
        if (u.ours.problem.empty() && u.libcw->problem.empty()) {
            const auto a = figures(u.ours);
            const auto b = figures(*u.libcw);
            std::printf(
                "| %d ms | ours / libcw | %s / %s / %s | %s / %s / %s | %s / %s | %s / %s | %s |\n",
                u.unitMs, ratio(a[0], b[0]).c_str(), ratio(a[1], b[1]).c_str(),
                ratio(a[2], b[2]).c_str(), ratio(a[3], b[3]).c_str(), ratio(a[4], b[4]).c_str(),
                ratio(a[5], b[5]).c_str(), ratio(a[6], b[6]).c_str(), ratio(a[7], b[7]).c_str(),
                ratio(a[8], b[8]).c_str(), ratio(a[9], b[9]).c_str(), ratio(a[10], b[10]).c_str());
        }
    }
    std::puts("");
    // At PARIS timing WPM is 1200 / unit in ms, here in whole numbers: 60 ms gives 20 WPM, 7 ms
    // gives 171.
    for (const UnitResult& u : results) {
        std::printf(
            "- %d ms (%d WPM): %s, %zu key-downs. Key-edge p99 (spans and intra gaps): "
            "vadazu %s µs",
            u.unitMs, 1200 / u.unitMs, u.textName.c_str(), u.marks,
            us(u.ours.timing.edgeP99Us).c_str());
        if (u.libcw)
            std::printf(", libcw %s µs (ratio %s)", us(u.libcw->timing.edgeP99Us).c_str(),
                        ratio(u.ours.timing.edgeP99Us, u.libcw->timing.edgeP99Us).c_str());
        std::printf("; mean signed error of key-down spans: vadazu %s µs",
                    us(u.ours.timing.downBiasUs).c_str());
        if (u.libcw)
            std::printf(", libcw %s µs", us(u.libcw->timing.downBiasUs).c_str());
        std::puts(".");
    }
}

// Sends each unit's text through a fresh EngineRig and then through the one LibcwRig, which may be
// null. preparation gets the keying thread's description from the last rig.
std::vector<UnitResult> runAll(const Options& o, LibcwRig* libcw, std::string& preparation) {
    std::vector<UnitResult> out;
    for (int unit : o.units) {
        UnitResult u;
        u.unitMs = unit;
        // Three PARIS words have only 42 key-down spans, so their nearest-rank p99 is simply the
        // largest error: 0.99 x 42 rounds up to 42.
        const bool whole = o.full || unit <= kLongUnitMs;
        const Text text = whole ? benchText(1, true) : benchText(3, false);
        u.textName = whole ? "'PARIS ' and the whole code table" : "'PARIS ' x3";
        const auto marks = expectedMarks(text);
        u.marks = marks.size();
        // The limit is 15 s plus ten units for each mark. Three PARIS words have 42 marks, so at
        // 60 ms it is 15 + 25200 / 1000 = 40 s in whole numbers.
        const auto timeout = std::chrono::seconds(15 + 2 * marks.size() * 5 * unit / 1000);

        std::fprintf(stderr, "  unit %d ms: vadazu...", unit);
        {
            // The block destroys the engine's rig before libcw sends, so the two keyers do not
            // send side by side.
            EngineRig rig(unit, o.realtime);
            rig.start();
            preparation = rig.preparation();
            // Each keyer is held to its own nominal gaps: at 20 ms a character gap is 80 ms here
            // and 60 ms for libcw below. With one pair for both, the difference in design would
            // show up as error.
            u.ours = measure(rig.send(text, timeout), marks, unit, GapUnits{4, 11});
        }
        if (libcw) {
            std::fprintf(stderr, " libcw...");
            u.libcwBySpeed = LibcwRig::bySpeed(unit);
            u.libcw = measure(libcw->send(text, unit, timeout), marks, unit, GapUnits{3, 7});
        }
        std::fprintf(stderr, " done\n");
        out.push_back(std::move(u));
    }
    return out;
}

// spans chooses between the signed key-down errors and the intra-gap errors. The libcw row has an
// empty label because it sits under the vadazu row of the same unit.
ErrorPanel errorPanel(const std::string& title, const std::vector<UnitResult>& rs, bool spans) {
    ErrorPanel p{title, {}};
    const auto errors = [&](const Row& r) {
        return spans ? r.timing.downErrorsUs : r.timing.intraErrorsUs;
    };
    for (const UnitResult& u : rs) {
        p.rows.push_back(
            {std::to_string(u.unitMs) + " ms · " + std::to_string(1200 / u.unitMs) + " WPM",
             "vadazu", errors(u.ours)});
        if (u.libcw)
            p.rows.push_back({"", u.libcwBySpeed ? "libcw" : "libcw (tones)", errors(*u.libcw)});
    }
    return p;
}

void writeErrorPlot(const std::string& dir, const std::string& runInfo,
                    const std::vector<UnitResult>& idleRuns, const std::string& busyTitle,
                    const std::vector<UnitResult>& loadedRuns) {
    ErrorPlot plot{
        "Key-edge timing error: vadazu beside libcw, same text, same clock", runInfo, {}};
    // Gives up to four panels, key-down spans first, idle before busy in each kind; a set that was
    // not run adds none.
    for (const bool spans : {true, false}) {
        const std::string kind = spans ? "Key-down spans" : "Gaps inside a character";
        if (!idleRuns.empty())
            plot.panels.push_back(errorPanel(kind + ", cores idle", idleRuns, spans));
        if (!loadedRuns.empty())
            plot.panels.push_back(errorPanel(kind + ", " + busyTitle, loadedRuns, spans));
    }
    const std::string svg = dir + "/keying-errors.svg";
    const std::string png = dir + "/keying-errors.png";
    const std::string problem = writeSvgAndPng(errorPlotSvg(plot), svg, png);
    // The temporary strings behind c_str() live until printf returns, which is why they are built
    // inside the call.
    std::printf("\n- picture of the errors: %s%s\n", svg.c_str(),
                problem.empty() ? (", " + png).c_str() : ("; " + problem).c_str());
}

// The two libcw values are set together or not at all, so a test of one covers both.
struct IdleCpu {
    double oursPercent = 0;
    double oursWakeups = 0;
    std::optional<double> libcwPercent;
    std::optional<double> libcwWakeups;
};

// Both keyers are watched over the same stretch, so whatever else the machine does weighs on both.
// The first second lets the rig's start-up work pass before the counters are read.
IdleCpu measureIdle(const Options& o, LibcwRig* libcw) {
    IdleCpu r;
    EngineRig rig(60, o.realtime);
    rig.start();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const ThreadId ours = rig.keyingThread();
    const double c0 = threadCpuSeconds(ours);
    const auto w0 = threadWakeups(ours);
    double l0 = 0;
    std::int64_t lw0 = 0;
    if (libcw) {
        l0 = threadCpuSeconds(libcw->generatorThread());
        lw0 = threadWakeups(libcw->generatorThread());
    }
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    // The sleep may run over, so the shares use the time that really passed: 5 ms of CPU in 10 s
    // is 0.05 %.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.oursPercent = 100.0 * (threadCpuSeconds(ours) - c0) / wall;
    r.oursWakeups = static_cast<double>(threadWakeups(ours) - w0) / wall;
    if (libcw) {
        r.libcwPercent = 100.0 * (threadCpuSeconds(libcw->generatorThread()) - l0) / wall;
        r.libcwWakeups = static_cast<double>(threadWakeups(libcw->generatorThread()) - lw0) / wall;
    }
    return r;
}

// Looks at vadazu's rows alone. An empty list gives 0, so a set that was not run never raises a
// maximum taken over both sets. pick is a plain function pointer, so only lambdas without captures
// fit.
double worst(const std::vector<UnitResult>& rs, double (*pick)(const Row&)) {
    double w = 0;
    for (const auto& u : rs)
        w = std::max(w, pick(u.ours));
    return w;
}

// Strictly below: an equal p99 fails, and so does a unit where libcw has no usable run. An empty
// list counts as true, so call it only for a set that was run.
bool allBelowLibcw(const std::vector<UnitResult>& rs) {
    for (const auto& u : rs) {
        if (!u.libcw || !u.libcw->problem.empty() ||
            u.ours.timing.edgeP99Us >= u.libcw->timing.edgeP99Us)
            return false;
    }
    return true;
}

// Only vadazu's failures count, here and so in the exit code; a failed libcw run shows in its
// table row.
bool anyProblem(const std::vector<UnitResult>& rs) {
    for (const auto& u : rs) {
        if (!u.ours.problem.empty())
            return true;
    }
    return false;
}

void goal(const char* what, bool met, const std::string& figure) {
    std::printf("- %s: %s — %s\n", what, met ? "met" : "NOT met", figure.c_str());
}

// Runs the chosen parts in a fixed order and prints the report as Markdown on stdout, with
// progress on stderr. Results stay in local variables to the end because the last section judges
// them together. The result is 1 if a vadazu keying run had a problem; a missed goal alone still
// gives 0.
int run(const Options& o) {
    utsname un{};
    uname(&un);
    const unsigned cores = CpuLoad::cores();
    std::printf("## Keying timing, %s\n\n", firstLine("/proc/sys/kernel/hostname").c_str());
    std::printf(
        "- machine: %u cores, Linux %s, clock source %s\n", cores, un.release,
        firstLine("/sys/devices/system/clocksource/clocksource0/current_clocksource").c_str());

    std::unique_ptr<LibcwRig> libcw;
    if (o.libcw) {
        libcw = std::make_unique<LibcwRig>();
        // A libcw that cannot start is reported and dropped; from here on a null pointer means
        // leave it out.
        if (!libcw->error().empty()) {
            std::printf("- libcw: %s; its rows are left out\n", libcw->error().c_str());
            libcw.reset();
        } else {
            std::printf(
                "- libcw %s, null audio, gap 0, weighting 50; above 60 WPM (its limit) "
                "the same tones are queued with cw_queue_tone\n",
                LibcwRig::version().c_str());
        }
    }
    // Output to a file or pipe is buffered, and the next part can take minutes, so what is
    // finished is pushed out first.
    std::fflush(stdout);

    // Remembered apart because the rig is released before the goals are judged.
    const bool haveLibcw = libcw != nullptr;
    std::puts(
        "- nominal lengths: dot U, dash 3U, intra-character gap U; character gap vadazu 4U + "
        "tick, libcw 3U; word gap vadazu 11U + 2 ticks, libcw 7U (extra = measured - that)");
    const auto describeEngine = [&](const std::string& preparation) {
        std::printf(
            "- vadazu keying thread: %s; key edges: sleep to %lld µs before, spin the "
            "rest\n",
            preparation.c_str(), static_cast<long long>(LinuxClock::kEdgeSpinUs));
    };

    char started[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(started, sizeof started, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    // Read before any keying or load of this run. "0.42 0.30 0.25" is cut to "0.42", the
    // one-minute average.
    const std::string loadAverage = firstLine("/proc/loadavg").substr(0, 4);

    // Holds the description from the latest runAll and ends up in the picture's caption as well.
    std::string preparation;
    std::vector<UnitResult> idleRuns;
    if (o.idleRuns) {
        std::fprintf(stderr, "keying, cores idle:\n");
        idleRuns = runAll(o, libcw.get(), preparation);
        describeEngine(preparation);
        printTable("Cores idle", idleRuns);
        std::fflush(stdout);
    }

    std::vector<UnitResult> loadedRuns;
    if (o.loaded) {
        std::fprintf(stderr, "keying, %u cores busy:\n", cores);
        // Lives to the end of this block, so both keyers send under it and it is gone before the
        // idle CPU is measured.
        CpuLoad load(cores, std::chrono::seconds(300));
        loadedRuns = runAll(o, libcw.get(), preparation);
        // Printed once; the idle runs have already printed it if they took place.
        if (!o.idleRuns)
            describeEngine(preparation);
        printTable("Every core busy (" + std::to_string(load.threads()) +
                       " spinning threads at normal priority)",
                   loadedRuns);
        std::fflush(stdout);
    }
    if (!o.plotDir.empty() && (o.idleRuns || o.loaded))
        writeErrorPlot(o.plotDir,
                       std::string("Run of ") + started + ", " + std::to_string(cores) +
                           " cores, Linux " + un.release + ", load average " + loadAverage +
                           " at the start; keying thread: " + preparation,
                       idleRuns, "every core busy (" + std::to_string(cores) + " spinning threads)",
                       loadedRuns);

    std::optional<IdleCpu> idle;
    if (o.idleCpu) {
        std::fprintf(stderr, "idle CPU, %.0f s...\n", kIdleSeconds);
        idle = measureIdle(o, libcw.get());
        std::printf(
            "\n### Idle CPU of the engine rig's keying thread over %.0f s (nothing to send, "
            "simulated paddle)\n\n",
            kIdleSeconds);
        std::puts("| keyer | CPU % of a core | wake-ups per s |");
        std::puts("|---|---|---|");
        std::printf("| vadazu | %s | %.0f |\n", fixed(idle->oursPercent, 3).c_str(),
                    idle->oursWakeups);
        if (idle->libcwPercent) {
            std::printf("| libcw (generator waiting; no paddle to poll) | %s | %.0f |\n",
                        fixed(*idle->libcwPercent, 3).c_str(), *idle->libcwWakeups);
            std::printf("| ours / libcw | %s | %s |\n",
                        ratio(idle->oursPercent, *idle->libcwPercent).c_str(),
                        ratio(idle->oursWakeups, *idle->libcwWakeups).c_str());
        }
        std::fflush(stdout);
    }
    // Not needed by the parts below, which are measured without the rig beside them.
    libcw.reset();

    if (o.wakeFloor) {
        std::fprintf(stderr, "wake-up floor...\n");
        std::puts("\n### Wake-up floor: how late a thread prepared like the keying thread wakes\n");
        std::puts("| wait | sleep | late by med / p99 / max µs | CPU µs per wake-up | samples |");
        std::puts("|---|---|---|---|---|");
        for (const WakeFloorRow& w : measureWakeFloor(o.realtime))
            std::printf("| %s | %d ms | %s / %s / %s | %s | %zu |\n", w.how.c_str(),
                        w.sleepUs / 1000, us(w.lateUs.median).c_str(), us(w.lateUs.p99).c_str(),
                        us(w.lateUs.max).c_str(), fixed(w.cpuUsPerWake, 1).c_str(), w.lateUs.count);
        std::fflush(stdout);
    }

    std::optional<StartupResult> startup;
    if (o.startup) {
        std::fprintf(stderr, "start-up, %d runs...\n", o.startupRuns);
        startup = measureStartup(o.program, o.startupRuns);
        std::printf("\n### Start-up on the offscreen platform (%s)\n\n", o.program.c_str());
        if (!startup->skipped.empty()) {
            std::printf("Skipped: %s.\n", startup->skipped.c_str());
        } else {
            // Taken by value, so summarize consumes a copy: the same vectors are read again for
            // the goals.
            const auto med = [](std::vector<double> v) { return summarize(std::move(v)).median; };
            const auto mx = [](std::vector<double> v) { return summarize(std::move(v)).max; };
            std::puts(
                "| runs | window shown, median / max ms | peak resident memory, median / max MB |");
            std::puts("|---|---|---|");
            std::printf(
                "| %zu | %s / %s | %s / %s |\n", startup->shownMs.size(),
                fixed(med(startup->shownMs), 0).c_str(), fixed(mx(startup->shownMs), 0).c_str(),
                fixed(med(startup->peakMb), 1).c_str(), fixed(mx(startup->peakMb), 1).c_str());
            if (!startup->note.empty())
                std::printf("\nNote: %s.\n", startup->note.c_str());
        }
    }

    std::optional<ProgramCostResult> whole;
    if (o.programCost) {
        // libcwCpu finds a figure to set beside these only if the same units were in the keying
        // runs, as 60 and 20 are by default.
        const std::vector<int> sendUnits{60, 20};
        std::fprintf(stderr, "the whole program: idle %.0f s, sending 2 x 8 s...\n", kIdleSeconds);
        whole = measureProgramCost(o.program, kIdleSeconds, sendUnits, 8.0);
        std::printf("\n### The whole program (%s), every thread and its guardian\n\n",
                    o.program.c_str());
        if (!whole->skipped.empty()) {
            std::printf("Skipped: %s.\n", whole->skipped.c_str());
        } else {
            std::printf(
                "Window shown (offscreen), simulated ports, side tone off, %d threads; sending is "
                "a logger's text (\"paris \" x 40) at the unit given. libcw beside it: its "
                "generator thread in this run (idle: the table above; sending: the cores-idle "
                "keying table at the same unit).\n\n",
                whole->threads);
            std::puts(
                "| state | vadazu CPU µs/s | vadazu wake-ups/s | libcw CPU µs/s | libcw "
                "wake-ups/s | CPU ratio |");
            std::puts("|---|---|---|---|---|---|");
            // One per cent of a core is 10000 µs of CPU per second, hence the factor 1e4: 0.25 %
            // is 2500 µs/s. The figure comes from the idle-core runs at the same unit; without
            // such a run the cell is a dash.
            const auto libcwCpu = [&](int unit) -> std::optional<double> {
                for (const auto& u : idleRuns) {
                    if (u.unitMs == unit && u.libcw && u.libcw->problem.empty())
                        return u.libcw->cpuPercent * 1e4;
                }
                return std::nullopt;
            };
            // Both tests are needed: the idle part may be switched off, and it may have run
            // without libcw.
            const std::optional<double> libcwIdle =
                idle && idle->libcwPercent ? std::optional<double>(*idle->libcwPercent * 1e4)
                                           : std::nullopt;
            std::printf("| idle | %s | %s | %s | %s | %s |\n",
                        fixed(whole->idle.cpuUsPerS, 0).c_str(),
                        fixed(whole->idle.wakeupsPerS, 1).c_str(),
                        libcwIdle ? fixed(*libcwIdle, 0).c_str() : "–",
                        idle && idle->libcwWakeups ? fixed(*idle->libcwWakeups, 1).c_str() : "–",
                        libcwIdle ? ratio(whole->idle.cpuUsPerS, *libcwIdle).c_str() : "–");
            // The totals include the guardian, so its share is taken off: 150 µs/s in all with 30
            // for the guardian leaves 120.
            std::printf(
                "| idle, the program's own process | %s | %s | | | |\n",
                fixed(whole->idle.cpuUsPerS - whole->idle.guardianCpuUsPerS, 0).c_str(),
                fixed(whole->idle.wakeupsPerS - whole->idle.guardianWakeupsPerS, 1).c_str());
            std::printf("| idle, its guardian process | %s | %s | | | |\n",
                        fixed(whole->idle.guardianCpuUsPerS, 0).c_str(),
                        fixed(whole->idle.guardianWakeupsPerS, 1).c_str());
            for (const SendingCost& c : whole->sending) {
                const std::optional<double> l = libcwCpu(c.unitMs);
                std::printf("| sending, %d ms (%d WPM) | %s | %s | %s | – | %s |\n", c.unitMs,
                            1200 / c.unitMs, fixed(c.cost.cpuUsPerS, 0).c_str(),
                            fixed(c.cost.wakeupsPerS, 0).c_str(), l ? fixed(*l, 0).c_str() : "–",
                            l ? ratio(c.cost.cpuUsPerS, *l).c_str() : "–");
            }
        }
        std::fflush(stdout);
    }

    // Goes with --no-program-cost too, but runs even when the measurement of the whole program was
    // skipped.
    std::optional<BufferCost> buffer;
    if (o.programCost) {
        std::fprintf(stderr, "send buffer length...\n");
        buffer = measureBufferCost(3000);
        std::puts(
            "\n### Send buffer length: engine CPU per character (virtual time, 3000 "
            "characters)\n");
        std::puts("| buffer | CPU µs per character |");
        std::puts("|---|---|");
        std::printf("| 10 characters, refilled | %s |\n", fixed(buffer->shortUsPerChar, 2).c_str());
        std::printf("| 4000 characters, refilled (the box shows the first %zu) | %s |\n",
                    kText3ShownChars, fixed(buffer->windowUsPerChar, 2).c_str());
        std::printf("| 1 MB | %s |\n", fixed(buffer->longUsPerChar, 2).c_str());
        std::fflush(stdout);
    }

    std::puts("\n### Goals\n");
    // Without captures, so that both convert to the function pointer that worst takes.
    const auto edge = [](const Row& r) { return r.timing.edgeP99Us; };
    const auto cpu = [](const Row& r) { return r.cpuPercent; };
    if (anyProblem(idleRuns) || anyProblem(loadedRuns))
        std::puts("- some runs did not finish; their figures are missing above");
    if (o.idleRuns) {
        // The worst unit decides, so one bad unit cannot hide behind the others.
        const double idleP99 = worst(idleRuns, edge);
        goal("key-edge error p99 <= 100 µs, cores idle, every unit", idleP99 <= 100,
             "worst " + us(idleP99) + " µs");
    }
    if (o.loaded) {
        const double loadedP99 = worst(loadedRuns, edge);
        goal("key-edge error p99 <= 1 ms, every core busy, every unit", loadedP99 <= 1000,
             "worst " + us(loadedP99) + " µs");
    }
    // Without libcw these goals are left out instead of counted as missed.
    if (haveLibcw) {
        if (o.idleRuns)
            goal("key-edge error p99 lower than libcw's at every unit, idle",
                 allBelowLibcw(idleRuns), "see the tables");
        if (o.loaded)
            goal("key-edge error p99 lower than libcw's at every unit, busy",
                 allBelowLibcw(loadedRuns), "see the tables");
    }
    if (idle)
        goal("idle CPU <= 1 % of one core", idle->oursPercent <= 1.0,
             fixed(idle->oursPercent, 3) + " %");
    if (o.idleRuns || o.loaded) {
        const double sendCpu = std::max(worst(idleRuns, cpu), worst(loadedRuns, cpu));
        goal("sending CPU <= 3 % of one core", sendCpu <= 3.0, "worst " + fixed(sendCpu, 2) + " %");
    }
    // A skipped measurement has no figures to judge, so its goals are not printed.
    if (whole && whole->skipped.empty()) {
        goal("the whole program idle: <= 10 wake-ups per second", whole->idle.wakeupsPerS <= 10,
             fixed(whole->idle.wakeupsPerS, 1) + " /s, of which the guardian " +
                 fixed(whole->idle.guardianWakeupsPerS, 1) + " /s");
        goal("the whole program idle: CPU <= 200 µs per second", whole->idle.cpuUsPerS <= 200,
             fixed(whole->idle.cpuUsPerS, 0) + " µs/s");
    }
    // Shows whether the cost of a character grows with the buffer: at 2.00 µs for the
    // 4000-character buffer, the 1 MB one may take 2.20 at most.
    if (buffer) {
        goal("1 MB send buffer: CPU per character within 10 % of a 4000-character one's",
             buffer->longUsPerChar <= 1.1 * buffer->windowUsPerChar,
             fixed(buffer->longUsPerChar, 2) + " against " + fixed(buffer->windowUsPerChar, 2) +
                 " µs");
        goal("1 MB send buffer: CPU per character within 10 % of a short buffer's",
             buffer->longUsPerChar <= 1.1 * buffer->shortUsPerChar,
             fixed(buffer->longUsPerChar, 2) + " against " + fixed(buffer->shortUsPerChar, 2) +
                 " µs");
    }
    if (startup && startup->skipped.empty()) {
        // The slowest and the largest run decide, not the median shown first in the table.
        const double shown = summarize(startup->shownMs).max;
        const double peak = summarize(startup->peakMb).max;
        goal("window shown <= 300 ms after start", shown <= 300,
             "worst " + fixed(shown, 0) + " ms");
        goal("peak memory <= 80 MB", peak <= 80, "worst " + fixed(peak, 1) + " MB");
    }
    return anyProblem(idleRuns) || anyProblem(loadedRuns) ? 1 : 0;
}

}  // namespace
}  // namespace vadazu::bench

int main(int argc, char** argv) {
    // Exit codes are 2 for wrong arguments, otherwise what run returns, 0 or 1.
    const auto options = vadazu::bench::parse(argc, argv);
    if (!options)
        return 2;
    return vadazu::bench::run(*options);
}
