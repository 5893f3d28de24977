#include "console/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include "engine/Translate.h"

namespace vadazu::console {

namespace {

// Built into the program (":/i18n"), so a copy run from its build folder has them too.
bool loadTranslation(QTranslator& translator) {
    return translator.load(QLocale(), QStringLiteral("vadazu"), QStringLiteral("_"),
                           QStringLiteral(":/i18n"));
}

// Before the application object exists, nothing can be installed in it: this one answers
// the command line and whatever is said before the window system starts.
const QTranslator* early() {
    static QTranslator* const translator = [] {
        auto* t = new QTranslator;
        if (!loadTranslation(*t)) {
            delete t;
            return static_cast<QTranslator*>(nullptr);
        }
        return t;
    }();
    return translator;
}

}  // namespace

QString translateEarly(const char* context, const char* source) {
    const QString shown = early() ? early()->translate(context, source) : QString();
    return shown.isEmpty() ? QString::fromUtf8(source) : shown;
}

void installEarlyTranslations() {
    setTranslator([](const char* context, const char* source) {
        return translateEarly(context, source).toStdString();
    });
}

void installTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (loadTranslation(*translator)) {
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
