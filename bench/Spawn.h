#pragma once
// The program started as a user would, but on Qt's offscreen platform: its standard output on
// a pipe, its standard error in a file, no standard input.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vadazu::bench {

// A complete settings file, so that start-up shows no message about a missing value, and no
// sound output is probed: simulated ports, side tone off.
inline constexpr const char* kBenchSettings =
    "[Paramet]\nBrzina=140\nFrekvenc=800\n"
    "[F-vadazu]\nF1-Vadazu=CQ CQ DE\nF2-Vadazu=\nF3-Vadazu=\nF4-Vadazu=\nF5-Vadazu=\n"
    "F6-Vadazu=\n"
    "[Ident]\nPozznak=N0CALL\nOperator=Bench\nQTH=Here\n"
    "[Uredjaji]\nLPT1=sim\nLPT2=sim\nLPT3=sim\nTon=off\nZapis=\n";

struct Child {
    pid_t pid = -1;  // -1 when it could not be started
    int out = -1;    // the read end of its standard output
};

// `env`: NAME=value entries added to (or replacing) the bench's own environment.
Child spawnOffscreen(const std::string& program, const std::vector<std::string>& args,
                     const std::string& errFile, const std::vector<std::string>& env = {});

// A peer started with its output thrown away: `args` begins with the program; `env` entries
// come before the bench's own environment, so they win. -1 when it could not be started.
pid_t spawnQuiet(std::vector<std::string> args, const std::vector<std::string>& env);

// Reads what the child prints into `seen` until `line` appears, its output ends or the time
// runs out; true when the line came.
bool readUntil(int fd, const char* line, int timeoutMs, std::string& seen);

}  // namespace vadazu::bench
