// vadazu: a Morse keyer. Keys a transmitter through a parallel or serial port.
#include <sys/resource.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QMetaObject>
#include <QTimer>
#include <cstdio>

#include "console/Program.h"
#include "console/QtMessages.h"
#include "platform/EmergencyRelease.h"
#include "platform/Guardian.h"
#include "platform/SignalWatcher.h"
#include "platform/Streams.h"
#include "platform/TextFile.h"

namespace {

// Prints once, when the window is first on screen: for the start-up bench.
class ShownReporter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() == QEvent::Expose || event->type() == QEvent::Paint) && !done_) {
            done_ = true;
            std::printf("vadazu: window shown\n");
            std::fflush(stdout);
        }
        return false;
    }

  private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: no socket or port may become standard error.
    vadazu::openMissingStandardStreams();
    vadazu::console::queueQtMessages();
    // Forked while the program is still one thread; it watches over the lines from here on.
    if (const std::string why = vadazu::Guardian::start(); !why.empty())
        vadazu::StderrLines::process().post("vadazu: " + why);
    // Before any thread exists, so that every thread inherits the mask.
    vadazu::SignalWatcher::blockTerminationSignals();
    vadazu::installFatalReleaseHandlers();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vadazu"));
    QApplication::setStyle(QStringLiteral("Fusion"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Morse keyer"));
    parser.addHelpOption();
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("Settings file (default: Paramet.ini beside "
                                                     "the program)."),
                                      QStringLiteral("file"));
    const QCommandLineOption send(QStringLiteral("send"),
                                  QStringLiteral("Text to send once started."),
                                  QStringLiteral("text"));
    const QCommandLineOption sendFile(QStringLiteral("send-file"),
                                      QStringLiteral("Text to send once started, from a file."),
                                      QStringLiteral("file"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the window as a PNG and quit."),
                                        QStringLiteral("png"));
    const QCommandLineOption report(QStringLiteral("report-startup"),
                                    QStringLiteral("Print when the window is shown, and the "
                                                   "peak memory at exit."));
    parser.addOptions({settings, send, sendFile, screenshot, report});
    parser.process(app);

    vadazu::console::ProgramOptions options;
    options.settingsPath = parser.value(settings).toStdString();
    options.sendText = parser.value(send).toStdString();
    if (parser.isSet(sendFile)) {
        std::string why;
        if (!vadazu::readSendFile(parser.value(sendFile).toStdString(), options.sendText, why)) {
            vadazu::StderrLines::process().post("vadazu: " + why);
            return 2;
        }
    }

    vadazu::console::Program program(options);
    ShownReporter shown;
    if (parser.isSet(report))
        program.window().installEventFilter(&shown);

    // SIGINT, SIGTERM, SIGHUP: the lines are released at once from here, then the window goes.
    vadazu::SignalWatcher watcher([&program](int) {
        program.requestStop();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    if (!watcher.error().empty())
        std::fprintf(stderr, "vadazu: %s\n", watcher.error().c_str());

    program.start();
    if (parser.isSet(screenshot)) {
        const QString png = parser.value(screenshot);
        QTimer::singleShot(300, &app, [&program, png] {
            if (!program.window().grab().save(png, "PNG")) {
                std::fprintf(stderr, "vadazu: cannot write %s\n", qPrintable(png));
            }
            program.window().close();
        });
    }
    const int result = QApplication::exec();
    program.stop();

    if (parser.isSet(report)) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("vadazu: peak memory %ld kB\n", usage.ru_maxrss);
    }
    return result;
}
