#pragma once
// A text to send, read from a file with bounds: only a regular file (a device or a pipe may
// never end), at most kMaxSendBytes, and a Ctrl+C, SIGTERM or SIGHUP that arrives meanwhile
// (blocked for the signal watcher, so pending) stops the read.
#include <cstddef>
#include <string>

#include "engine/Text.h"

namespace vadazu {

// Appends the file's bytes to `text`; false and why when it will not.
bool readSendFile(const std::string& path, std::string& text, std::string& why);

}  // namespace vadazu
