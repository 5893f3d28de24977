// vadazu: a Morse keyer. Keys a transmitter through a parallel or serial port.
#include <sys/resource.h>

#include <QApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/CommandLine.h"
#include "console/PanelCache.h"
#include "console/Program.h"
#include "console/QtWarnings.h"
#include "console/Translations.h"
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

// The platform named with -platform or QT_QPA_PLATFORM, else empty.
std::string chosenPlatform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "-platform")
            return argv[i + 1];
    }
    const char* env = std::getenv("QT_QPA_PLATFORM");
    return env ? env : "";
}

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

QString early(const char* source) {
    return vadazu::console::translateEarly("main", source);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: no socket or port may become standard error.
    vadazu::openMissingStandardStreams();
    vadazu::console::installEarlyTranslations();
    // Help and a mistyped option are answered before anything else starts.
    const vadazu::console::ParsedCommandLine line =
        vadazu::console::parseCommandLine(std::vector<std::string>(argv, argv + argc));
    if (line.exitCode) {
        std::fputs(line.output.c_str(), stdout);
        std::fputs(line.error.c_str(), stderr);
        return *line.exitCode;
    }
    const vadazu::console::CommandLine& cli = line.options;

    vadazu::console::queueQtWarnings();
    // Forked while the program is still one thread; it watches over the lines from here on.
    if (const std::string why = vadazu::Guardian::start(); !why.empty())
        vadazu::StderrLines::process().post("vadazu: " + why);
    // Before any thread exists, so that every thread inherits the mask.
    vadazu::SignalWatcher::blockTerminationSignals();
    vadazu::installFatalReleaseHandlers();
    // Short of memory the toolkit can hang at its end: a signal still ends the program.
    if (const std::string why =
            vadazu::SignalWatcher::endWithinAfterTheFirstSignal(std::chrono::milliseconds(900));
        !why.empty())
        vadazu::StderrLines::process().post("vadazu: " + why);

    vadazu::console::ProgramOptions options;
    options.settingsPath = cli.settingsPath;
    options.sendText = cli.sendText.value_or(std::string());
    options.controlPort = cli.controlPort;
    if (cli.sendFile) {
        std::string why;
        // A Ctrl+C pending while the file is read ends the read.
        if (!vadazu::readSendFile(*cli.sendFile, options.sendText, why)) {
            vadazu::StderrLines::process().post("vadazu: " + why);
            return 2;
        }
    }

    // Without a display the window cannot open: said plainly, and not as a crash.
    if (chosenPlatform(argc, argv).empty() && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        vadazu::StderrLines::process().post(
            "vadazu: " + early(QT_TRANSLATE_NOOP("main",
                                                 "there is no display for the window: "
                                                 "neither DISPLAY nor WAYLAND_DISPLAY "
                                                 "is set."))
                             .toStdString());
        vadazu::StderrLines::process().drain(200);
        return 1;
    }
    const auto variable = [](const char* name) {
        const char* v = std::getenv(name);
        return QString::fromLocal8Bit(v ? v : "");
    };
    vadazu::console::startingWindowSystem(
        "vadazu: " + early(QT_TRANSLATE_NOOP("main",
                                             "cannot open the display for the window "
                                             "(DISPLAY=%1, WAYLAND_DISPLAY=%2)."))
                         .arg(variable("DISPLAY"), variable("WAYLAND_DISPLAY"))
                         .toStdString());
    QApplication app(argc, argv);
    vadazu::console::windowSystemStarted();
    QApplication::setApplicationName(QStringLiteral("vadazu"));
    vadazu::console::useWindowStyle();
    // Qt's painter hands each fill taller than 96 rows to its thread pool, one thread per core:
    // every repaint of the send-buffer box while sending woke them all. One is enough here.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    vadazu::console::installTranslations(app);

    vadazu::console::Program program(options);
    ShownReporter shown;
    if (cli.reportStartup)
        program.window().installEventFilter(&shown);

    // SIGINT, SIGTERM, SIGHUP: the lines are released at once from here, then the window goes.
    vadazu::SignalWatcher watcher([&program](int) {
        program.requestStop();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    if (!watcher.error().empty())
        vadazu::StderrLines::process().post("vadazu: " + watcher.error());

    program.start();
    if (cli.screenshot) {
        const QString png = QString::fromStdString(*cli.screenshot);
        QTimer::singleShot(300, &app, [&program, png] {
            if (!program.window().grab().save(png, "PNG"))
                vadazu::StderrLines::process().post("vadazu: cannot write " + png.toStdString());
            program.window().close();
        });
    }
    const int result = QApplication::exec();
    program.stop();

    if (cli.reportStartup) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("vadazu: peak memory %ld kB\n", usage.ru_maxrss);
    }
    return result;
}
