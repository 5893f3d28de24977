#pragma once
// Standard error as a place the program writes to without ever waiting on it.
#include <string>

namespace vadazu {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open, so that no file, socket
// or port the program opens later becomes one of them (a message to "stderr" then landing in
// the X connection). Call it first in main; it also sets up the StderrLines below.
void openMissingStandardStreams();

// Lines for standard error, written by a thread of their own: a standard error that blocks (a
// pipe nobody reads, a terminal held with Ctrl+S) holds up only that thread. Lines wait for it
// up to a bound; those beyond it are counted and the count is said once it writes again.
class StderrLines {
  public:
    static StderrLines& process();

    // Queues one line (a line end is added); never blocks on the stream. From any thread.
    void post(std::string line);
    // Waits up to `timeoutMs` for the queued lines to be written; at exit.
    void drain(int timeoutMs);

    struct State;

  private:
    StderrLines() = default;
    State* state();
};

}  // namespace vadazu
