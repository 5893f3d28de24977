#include "console/Translation.h"

#include <QCoreApplication>

#include "engine/Translate.h"

namespace vadazu::console {

void useQtTranslations() {
    // QCoreApplication::translate may be called from any thread: the keying thread's
    // messages are translated where they are made.
    setTranslator([](const char* context, const char* source) {
        return QCoreApplication::translate(context, source).toStdString();
    });
}

}  // namespace vadazu::console
