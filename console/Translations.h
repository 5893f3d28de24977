#pragma once
// The texts vadazu adds to the window's own (tool tips, lines on standard error) are written in
// English and translated by Qt; the window's captions and messages stay as they are.
#include <QString>

class QCoreApplication;

namespace vadazu::console {

// Installs the translation for the user's language, when there is one; English otherwise.
// Once the application object exists; the window and the keyer use it from then on.
void installTranslations(QCoreApplication& app);

// Before the application object exists: the command line's help and the first messages.
QString translateEarly(const char* context, const char* source);
void installEarlyTranslations();

}  // namespace vadazu::console
