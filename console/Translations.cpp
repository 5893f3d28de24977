#include "console/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include "engine/Translate.h"

namespace vadazu::console {

void installTranslations(QCoreApplication& app) {
    // Built into the program (":/i18n"), so a copy run from its build folder has them too.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("vadazu"), QStringLiteral("_"),
                         QStringLiteral(":/i18n"))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
    // QCoreApplication::translate may be called from any thread: the keying thread's
    // messages are translated where they are made.
    setTranslator([](const char* context, const char* source) {
        return QCoreApplication::translate(context, source).toStdString();
    });
}

}  // namespace vadazu::console
