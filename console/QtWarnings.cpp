#include "console/QtWarnings.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <string_view>

#include "platform/Streams.h"

namespace vadazu::console {

namespace {

// What to say when the window system cannot start; empty once it has.
std::string& windowSystemFailure() {
    static std::string text;
    return text;
}

void queued(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!windowSystemFailure().empty()) {
        if (type == QtFatalMsg) {
            StderrLines::process().post(windowSystemFailure());
            StderrLines::process().drain(200);
            std::_Exit(1);
        }
        // Its advice to reinstall is no help when only the display is missing.
        if (std::string_view(context.category ? context.category : "") == "qt.qpa.plugin")
            return;
    }
    StderrLines::process().post(qFormatLogMessage(type, context, message).toStdString());
    // Short of memory the toolkit cannot start its threads and goes on without them, which can
    // leave the window dead: say why.
    if (message.contains(QStringLiteral("Thread creation error")))
        StderrLines::process().post(
            "vadazu: " + QCoreApplication::translate("Program",
                                                     "Not enough memory to start a thread: the "
                                                     "window may not work. Close other "
                                                     "programs, or raise the memory limit "
                                                     "(ulimit -v), and start vadazu again.")
                             .toStdString());
    if (type == QtFatalMsg) {
        StderrLines::process().drain(200);
        std::abort();
    }
}
}  // namespace

void queueQtWarnings() {
    qInstallMessageHandler(queued);
}

void startingWindowSystem(std::string failed) {
    windowSystemFailure() = std::move(failed);
}

void windowSystemStarted() {
    windowSystemFailure().clear();
}

}  // namespace vadazu::console
