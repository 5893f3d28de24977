#pragma once
// The program started as a user would, but on Qt's offscreen platform: its standard output on
// a pipe, its standard error in a file, no standard input.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vadazu::bench {

struct Child {
    pid_t pid = -1;  // -1 when it could not be started
    int out = -1;    // the read end of its standard output
};

Child spawnOffscreen(const std::string& program, const std::vector<std::string>& args,
                     const std::string& errFile);

// Reads what the child prints into `seen` until `line` appears, its output ends or the time
// runs out; true when the line came.
bool readUntil(int fd, const char* line, int timeoutMs, std::string& seen);

}  // namespace vadazu::bench
