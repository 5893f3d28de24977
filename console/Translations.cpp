#include "console/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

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
}

}  // namespace vadazu::console
