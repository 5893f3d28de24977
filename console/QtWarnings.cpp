#include "console/QtWarnings.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>
#include <cstdlib>

#include "platform/Streams.h"

namespace vadazu::console {

namespace {
void queued(QtMsgType type, const QMessageLogContext& context, const QString& message) {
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

}  // namespace vadazu::console
