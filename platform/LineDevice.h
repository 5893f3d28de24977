#pragma once
// The life of a port device on a device node, the same for every kind that has real lines: the
// node opened, a failure on the way in reported with its cause and fix and everything undone, a
// failure later reported as the device lost, the descriptor registered with the emergency
// release from the moment its lines are released until it closes, and the lines released
// before the file closes. A kind adds only its own calls: how it takes the port and leaves its
// lines released, how it releases them, and its writes and reads.
//
// Every successful open registers the descriptor it ends with (the registry hands the guardian
// a copy), every close takes it out again; so a device opened again keeps both informed.
#include <string>

#include "engine/Port.h"
#include "platform/DeviceMessages.h"
#include "platform/EmergencyRelease.h"
#include "platform/Syscalls.h"

namespace vadazu {

class LineDevice : public PortDevice {
  public:
    ~LineDevice() override = default;
    LineDevice(const LineDevice&) = delete;
    LineDevice& operator=(const LineDevice&) = delete;

    // Opens the node, takes the port with its lines released, registers it; success when it is
    // open already.
    DeviceResult open() final;
    // Releases the lines and closes; safe to call more than once. A kind's destructor calls it:
    // here the kind's own release is gone.
    void close() final;

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

  protected:
    // `emergency`, when given, learns how to release the lines if the program crashes.
    LineDevice(DeviceKind kind, std::string path, int openFlags, Syscalls& sys,
               EmergencyRelease* emergency);

    // Just after the node opened: take the port and leave its lines released. Returns fail()
    // when that cannot be done.
    virtual DeviceResult setUp() = 0;
    // Open and registered (a serial port starts watching its contacts).
    virtual void opened() {}
    // First thing in every close, also of a device not open (a serial port stops watching).
    virtual void closing() {}
    // Releases the lines on the open descriptor, just before it closes.
    virtual void releaseLines() = 0;

    // Undoes the open under way and says why it failed (a positive errno value).
    DeviceResult fail(int error);
    // A device that worked and stopped (an adapter unplugged while keying).
    DeviceResult lost(int error) const;
    // Closes the descriptor and opens the node anew: one that took PPEXCL cannot give it back.
    DeviceResult reopen();

    int fd() const { return fd_; }
    Syscalls& sys() const { return sys_; }

  private:
    DeviceResult openNode();

    DeviceKind kind_;
    std::string path_;
    int openFlags_;
    Syscalls& sys_;
    EmergencyRelease* emergency_;
    int fd_ = -1;
    int emergencySlot_ = -1;
};

}  // namespace vadazu
