#pragma once
// The texts vadazu adds, in the operator's language: Qt's translators serve the window and,
// through the engine's translate(), every message of the keyer, devices and settings file.
namespace vadazu::console {

// After the application object exists.
void useQtTranslations();

}  // namespace vadazu::console
