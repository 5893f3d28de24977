#pragma once
#include <string>
// The toolkit's own warnings go where the program's lines go: to standard error through a
// queue, so a standard error that blocks never holds up the window's thread.
namespace vadazu::console {

// Call first in main, before the application object exists.
void queueQtWarnings();

// While the window system starts: a failure to start it is told with `failed` and ends the
// program with status 1, instead of the toolkit's own text and an abort.
void startingWindowSystem(std::string failed);
void windowSystemStarted();

}  // namespace vadazu::console
