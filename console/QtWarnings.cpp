#include "console/QtWarnings.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>

#include "platform/Streams.h"

namespace vadazu::console {

namespace {
void queued(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    StderrLines::process().post(qFormatLogMessage(type, context, message).toStdString());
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
