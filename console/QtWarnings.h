#pragma once
// The toolkit's own warnings go where the program's lines go: to standard error through a
// queue, so a standard error that blocks never holds up the window's thread.
namespace vadazu::console {

// Call first in main, before the application object exists.
void queueQtWarnings();

}  // namespace vadazu::console
