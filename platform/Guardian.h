#pragma once
// The guardian: a small process forked at start that holds its own descriptors of every port
// device the keyer opens and of the keying record. It reads the process's emergency registry
// (shared memory: which devices are open, what each port was last written, the time of the
// keying thread's last sign of life), so the keying thread tells it everything without a
// system call.
//
// - The keyer dies, however (SIGKILL, the OOM killer): its end of the link closes; the guardian
//   releases every line, appends the release to the record and exits.
// - The keyer is alive but its keying thread has not moved for longer than
//   GuardianWatch::kStallNs with a key or PTT line closed (SIGSTOP, Ctrl+Z, a machine too
//   loaded to run it): the guardian releases the lines, and tells the keyer once it runs again.
//
// It never keys anything: it only ever opens lines.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/EmergencyRelease.h"

namespace vadazu {

class Guardian {
  public:
    // Forks the guardian of `registry` (the process's one, in shared memory). Call it in main
    // before any thread exists. Empty when it runs, else why it does not.
    static std::string start(EmergencyRelease& registry = EmergencyRelease::process());

    // `handler` gets each message of the guardian for the operator, on a thread of its own; it
    // also hears when the guardian is gone. Call once, after start().
    static void listen(std::function<void(const std::string&)> handler);
    // From here on the messages are dropped: before whatever the handler uses goes away. Waits
    // for a message being handled.
    static void stopListening();

    // The guardian's process id, or -1.
    static int pid();

    // A report of the guardian in the operator's words.
    static std::string stallMessage(const std::string& report);
};

}  // namespace vadazu
