/*
 * Starts the program a number of times and records, for each run, the time until it reports its
 * window and its peak memory. Each run goes through spawnOffscreen(), readUntil() and reap() in
 * that order, and the first run that fails ends the series. The runs share one settings file and
 * one stderr file.
 */
#include "bench/Startup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/EdgeLog.h"
#include "bench/Spawn.h"

namespace vadazu::bench {

namespace {

constexpr const char* kShownLine = "window shown";
constexpr int kShowTimeoutMs = 10000;

// Ends the child, first as the operator's desktop would, then for good.
bool reap(pid_t pid, rusage& usage) {
    kill(pid, SIGTERM);
    int status = 0;
    // Polls for about 5 s. wait4 reports the usage of this one child, so an earlier run's peak
    // cannot leak into a later one.
    for (int i = 0; i < 500; ++i) {
        // Any exit code counts as a normal exit; a program that SIGTERM itself killed gives false.
        if (wait4(pid, &status, WNOHANG, &usage) == pid)
            return WIFEXITED(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    return false;
}

}  // namespace

StartupResult measureStartup(const std::string& program, int runs) {
    StartupResult r;
    if (program.empty() || access(program.c_str(), X_OK) != 0) {
        r.skipped = "no program at " + (program.empty() ? std::string("(none given)") : program);
        return r;
    }
    std::string dirTemplate = (std::filesystem::temp_directory_path() / "vadazu-bench-XXXXXX");
    if (!mkdtemp(dirTemplate.data())) {
        r.skipped = std::string("cannot make a temporary folder: ") + std::strerror(errno);
        return r;
    }
    const std::filesystem::path dir = dirTemplate;
    const std::string settings = dir / "Paramet.ini";
    const std::string errFile = dir / "stderr.txt";
    std::ofstream(settings) << kBenchSettings;

    for (int i = 0; i < runs; ++i) {
        const std::int64_t t0 = monotonicNs();
        Child c = spawnOffscreen(program, {"--settings", settings, "--report-startup"}, errFile);
        if (c.pid < 0) {
            r.skipped = "cannot start " + program + ": " + std::strerror(errno);
            break;
        }
        std::string out;
        const bool shown = readUntil(c.out, kShownLine, kShowTimeoutMs, out);
        // Taken before the child is ended, so shutdown time stays out of the result.
        const std::int64_t t1 = monotonicNs();
        rusage usage{};
        // Done even when no window came, so that no child is left running.
        const bool clean = reap(c.pid, usage);
        readUntil(c.out, "peak memory", 1000, out);
        close(c.out);
        if (!shown) {
            r.skipped = program + " printed no \"" + kShownLine + "\" line within " +
                        std::to_string(kShowTimeoutMs / 1000) +
                        " s (it needs --report-startup); see " + errFile;
            break;
        }
        r.shownMs.push_back(static_cast<double>(t1 - t0) / 1e6);
        // Linux gives ru_maxrss in kilobytes, so 51200 becomes 50.
        r.peakMb.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0);
        if (!clean)
            r.note = "the program did not exit cleanly on SIGTERM";
    }
    // A failed series keeps its folder, because the message may name the stderr file there.
    if (r.skipped.empty())
        std::filesystem::remove_all(dir);
    return r;
}

}  // namespace vadazu::bench
