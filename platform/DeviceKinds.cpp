/*
 * Keeps one constant table row per device kind and looks rows up by enum value, by untrusted
 * number or by settings name. The release functions in the rows take an open descriptor and make a
 * single ioctl, without allocating or locking, so a signal handler can reach them through a row.
 * The text entries are functions rather than strings, so translation happens when a message is
 * built and the table itself stays constant.
 */
#include "platform/DeviceKinds.h"

#include <sys/ioctl.h>
// ppdev.h needs the ioctl macros first.
#include <linux/ppdev.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

#include "engine/Translate.h"

namespace vadazu {

namespace {

// Writes 0 to the data register, which drops all eight data lines at once, whichever of them were
// keyed.
int releaseParport(int fd) noexcept {
    unsigned char zero = 0;
    return ::ioctl(fd, PPWDATA, &zero) == 0 ? 0 : -errno;
}

int releaseSerial(int fd) noexcept {
    // TIOCMBIC clears just the bits given here, so the other modem lines keep their state.
    int lines = TIOCM_DTR | TIOCM_RTS;
    return ::ioctl(fd, TIOCMBIC, &lines) == 0 ? 0 : -errno;
}

// In the order of DeviceKind. Constant, so a signal handler may read it at any time.
constexpr DeviceKindRow kRows[] = {
    {DeviceKind::Parport, "parport", "parport:/dev/parport0", releaseParport, "lp",
     [] { return translate("vadazu", "the parallel port %1"); },
     [] {
         return translate("vadazu",
                          "The port is not present: check the name in the settings file and "
                          "load the drivers (sudo modprobe parport_pc ppdev).");
     },
     [] {
         return translate("vadazu",
                          "The parallel port %1 stopped working (%2): the device was "
                          "removed or has failed. vadazu opens it again as soon as it is back.");
     }},
    {DeviceKind::Serial, "serial", "serial:/dev/ttyUSB0", releaseSerial, "dialout",
     [] { return translate("vadazu", "the serial port %1"); },
     [] {
         return translate("vadazu",
                          "The port is not present: plug the adapter in and check the name in "
                          "the settings file (ls /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*).");
     },
     [] {
         return translate("vadazu",
                          "The serial port %1 stopped working (%2): the adapter was "
                          "unplugged or has failed. vadazu opens it again as soon as it is back.");
     }},
    {DeviceKind::PcSpeaker, "", "", nullptr, "input",
     [] { return translate("vadazu", "the PC speaker %1"); },
     [] {
         return translate("vadazu",
                          "The PC speaker is not present: load its driver (sudo modprobe "
                          "pcspkr).");
     },
     [] {
         return translate("vadazu",
                          "The PC speaker %1 stopped working (%2): the device was removed or "
                          "has failed. Check it, then start vadazu again.");
     }},
};

// Runs at compile time: with the Serial row first, i = 0 would meet kind 1 and the build would
// stop.
constexpr bool inKindOrder() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (static_cast<std::size_t>(kRows[i].kind) != i)
            return false;
    }
    return true;
}
static_assert(inKindOrder(), "kRows is indexed by DeviceKind");

}  // namespace

// Indexes without a range check, so `kind` must be a real enumerator; a number from shared memory
// goes through deviceKindNumbered.
const DeviceKindRow& deviceKindRow(DeviceKind kind) noexcept {
    return kRows[static_cast<std::size_t>(kind)];
}

const DeviceKindRow* deviceKindNumbered(int number) noexcept {
    // The sign is tested before the cast, which would turn -1 into a huge index. EmergencyRelease
    // passes its stored kind less one, so a free slot's 0 arrives as -1 and gets null.
    if (number < 0 || static_cast<std::size_t>(number) >= std::size(kRows))
        return nullptr;
    return &kRows[static_cast<std::size_t>(number)];
}

const DeviceKindRow* portDeviceKind(std::string_view name) noexcept {
    for (const DeviceKindRow& row : kRows) {
        // The PC speaker's name is empty; without the first test an empty `name` would match its
        // row.
        if (!row.name.empty() && row.name == name)
            return &row;
    }
    return nullptr;
}

}  // namespace vadazu
