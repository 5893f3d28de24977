#pragma once
// The texts vadazu adds to the window's own (tool tips, lines on standard error) are written in
// English and translated by Qt; the window's captions and messages stay as they are.
class QCoreApplication;

namespace vadazu::console {

// Installs the translation for the user's language, when there is one; English otherwise.
// Before any text is made: the command-line help too.
void installTranslations(QCoreApplication& app);

}  // namespace vadazu::console
