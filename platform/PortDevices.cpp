/*
 * Builds the port device that a settings name asks for and returns an object for every name. The
 * name is split at its first colon, the kind is looked up in the table of device kinds, and the
 * path goes to the matching class. A name that cannot be used becomes an UnknownDevice, so the
 * caller learns of it through the ordinary open() failure and needs no null check.
 */
#include "platform/PortDevices.h"

#include <algorithm>
#include <cctype>

#include "engine/Text.h"
#include "engine/Translate.h"
#include "platform/DeviceKinds.h"
#include "platform/ParportDevice.h"
#include "platform/SerialDevice.h"

namespace vadazu {

namespace {

// Works on its own copy, so the name shown in messages and the device path keep the case the
// operator wrote.
std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// What the settings file named when it is no device: opening it tells the operator so.
class UnknownDevice : public PortDevice {
  public:
    UnknownDevice(std::string deviceName, std::string why)
        : name_(std::move(deviceName)), why_(std::move(why)) {}
    std::string name() const override { return name_; }
    // Fails on every attempt with the text fixed at construction; the reads and writes below give
    // the same text and leave the caller's value untouched.
    DeviceResult open() override { return DeviceResult::failure(why_); }
    void close() override {}
    DeviceResult writeData(std::uint8_t) override { return DeviceResult::failure(why_); }
    DeviceResult readData(std::uint8_t&) override { return DeviceResult::failure(why_); }
    DeviceResult readStatus(std::uint8_t&) override { return DeviceResult::failure(why_); }

  private:
    std::string name_;
    std::string why_;
};

}  // namespace

std::unique_ptr<PortDevice> makePortDevice(const std::string& deviceName,
                                           std::shared_ptr<const VirtualPaddle> paddle) {
    // Supplies the real system calls and the process-wide emergency registry; the longer overload
    // lets a caller pass others.
    return makePortDevice(deviceName, std::move(paddle), realSyscalls(),
                          &EmergencyRelease::process());
}

std::unique_ptr<PortDevice> makePortDevice(const std::string& deviceName,
                                           std::shared_ptr<const VirtualPaddle> paddle,
                                           Syscalls& sys, EmergencyRelease* emergency) {
    const std::string name(trimmedBlanks(deviceName));
    // "Parport: /dev/parport0" gives kind "parport" and path "/dev/parport0". Without a colon the
    // whole name is the kind and the path stays empty.
    const std::string kind = lowered(name.substr(0, name.find(':')));
    const std::string path =
        name.find(':') == std::string::npos
            ? std::string()
            : std::string(trimmedBlanks(std::string_view(name).substr(name.find(':') + 1)));
    // The whole name is compared, not the kind: "SIM" is the simulated port, but "sim:1" goes on
    // to the table. Only this branch uses the paddle.
    if (name.empty() || lowered(name) == "sim")
        return std::make_unique<SimPort>(std::move(paddle));
    const DeviceKindRow* row = portDeviceKind(kind);
    // A known kind without a path, such as "serial" or "serial:", gets its own message with the
    // row's example, which helps more than calling the kind unknown.
    if (row && path.empty()) {
        return std::make_unique<UnknownDevice>(
            name, fill(translate("vadazu",
                                 "The port device \"%1\" in the settings file names no device "
                                 "file: write it as %2."),
                       {name, row->example}));
    }
    if (row && row->kind == DeviceKind::Parport)
        return std::make_unique<ParportDevice>(path, sys, emergency);
    if (row && row->kind == DeviceKind::Serial)
        return std::make_unique<SerialDevice>(path, sys, emergency);
    // Reached when the table has no row for the kind, or has one that neither class above serves.
    return std::make_unique<UnknownDevice>(
        name, fill(translate("vadazu",
                             "The port device \"%1\" in the settings file is unknown: use sim, "
                             "parport:/dev/parportN or serial:/dev/ttyXXX (for example "
                             "serial:/dev/ttyUSB0)."),
                   {name}));
}

}  // namespace vadazu
