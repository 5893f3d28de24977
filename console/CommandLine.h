#pragma once
// The command line, read before the window system is touched: --help and a mistyped option
// work without a display.
#include <optional>
#include <string>
#include <vector>

namespace vadazu::console {

struct CommandLine {
    std::string settingsPath;  // --settings FILE
    std::optional<std::string> sendText;
    std::optional<std::string> sendFile;
    std::optional<std::string> screenshot;
    bool reportStartup = false;
    // The logger control port ADDRESS:PORT instead of the settings file's; empty for none.
    std::optional<std::string> controlPort;
};

struct ParsedCommandLine {
    // Set when the program ends here: with this code, after `output` on stdout (help,
    // version) or `error` on stderr.
    std::optional<int> exitCode;
    std::string output;
    std::string error;
    CommandLine options;
};

// `args` as main() gets them, the program's name first. The window system's own options
// (-platform, -display, ...) are left for it and skipped here.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace vadazu::console
