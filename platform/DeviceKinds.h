#pragma once
// The kinds of device vadazu opens, one row each: how the settings file names one, how its lines
// are released when nothing else can be trusted, the group that usually owns it and the texts
// that name it and tell the fix. A new kind is a new row.
#include <string>
#include <string_view>

namespace vadazu {

enum class DeviceKind { Parport, Serial, PcSpeaker };

struct DeviceKindRow {
    DeviceKind kind;
    // The settings file writes a port device as "<name>:<path>"; empty for a kind that is no
    // port device (the PC speaker is a `Ton` output).
    std::string_view name;
    // A whole device name of this kind, for the message about a name without a device file.
    std::string_view example;
    // Opens the key and PTT lines of such a device open on `fd`: 0, or -errno. Async-signal-safe.
    // Null for a kind without key or PTT lines.
    int (*release)(int fd) noexcept;
    // The group owning such device files on most systems.
    const char* usualGroup;
    // The texts, translated: "the parallel port %1" (%1 the path); the fix for a device file
    // that is not there; the device stopped working (%1 the path, %2 the cause).
    std::string (*description)();
    std::string (*missingFix)();
    std::string (*lost)();
};

// Async-signal-safe.
const DeviceKindRow& deviceKindRow(DeviceKind kind) noexcept;
// The row of the kind numbered `number` (its place in DeviceKind), or null when no kind has that
// number: for a number kept where it may be damaged (memory shared with another process).
// Async-signal-safe.
const DeviceKindRow* deviceKindNumbered(int number) noexcept;
// The port device kind that the settings file calls `name` (in lower case), or null.
const DeviceKindRow* portDeviceKind(std::string_view name) noexcept;

}  // namespace vadazu
