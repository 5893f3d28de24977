/*
 * Turns the program's arguments into either options to run with or a finished ending: an exit code
 * plus the text to print. Options meant for Qt's application object are dropped first, with their
 * values, and the rest goes to a QCommandLineParser that lives only for the call. The parser's
 * errors and help come out in English here, so they are matched against known patterns and
 * headings and put into the user's language. Nothing is printed and the process is not ended here;
 * both are left to the caller, who reads the exit code before the options.
 */
#include "console/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>
#include <array>
#include <string_view>

#include "console/Translations.h"

namespace vadazu::console {

namespace {

// Options Qt's application object takes itself; the first group takes a value.
constexpr std::array<std::string_view, 13> kToolkitOptionsWithValue{
    "platform",        "platformpluginpath",
    "platformtheme",   "plugin",
    "qwindowgeometry", "qwindowicon",
    "qwindowtitle",    "display",
    "geometry",        "style",
    "stylesheet",      "session",
    "qmljsdebugger"};
// These stand alone, so only the argument itself is dropped. A name listed in the wrong table
// would either swallow the next argument or leave a stray value behind.
constexpr std::array<std::string_view, 5> kToolkitFlags{"reverse", "widgetcount", "nograb",
                                                        "dograb", "sync"};

// The name of a single-dash option such as "-platform" or "-platform=xcb", else empty.
std::string_view toolkitName(std::string_view arg) {
    // Double-dash options are the program's own and give an empty name, as does a lone "-".
    if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-')
        return {};
    // Only the local view is shortened. "-platform=xcb" becomes "platform=xcb", then "platform";
    // without "=", find gives npos and substr keeps everything.
    arg.remove_prefix(1);
    return arg.substr(0, arg.find('='));
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view n : names) {
        if (n == name)
            return true;
    }
    return false;
}

// The help is made before the application object exists.
QString translated(const char* source) {
    return translateEarly("CommandLine", source);
}

// The parser's own texts, which it can only translate once the application object exists:
// its English patterns, and ours in the user's language.
struct ParserText {
    const char* english;  // with %1 where the parser names an option
    const char* ours;
};
// The English side must match Qt's wording to the letter, or the message stays in English. Each
// entry needs one %1, as parserError cuts the pattern there without checking.
constexpr std::array<ParserText, 4> kParserErrors{{
    {"Unknown option '%1'.", QT_TRANSLATE_NOOP("CommandLine", "Unknown option '%1'.")},
    {"Unknown options: %1.", QT_TRANSLATE_NOOP("CommandLine", "Unknown options: %1.")},
    {"Missing value after '%1'.", QT_TRANSLATE_NOOP("CommandLine", "Missing value after '%1'.")},
    {"Unexpected value after '%1'.",
     QT_TRANSLATE_NOOP("CommandLine", "Unexpected value after '%1'.")},
}};

// Recovers the option's name by cutting off the fixed text around %1. For "Unknown option 'foo'."
// the parts before and after are 16 and 2 characters, so 21 - 16 - 2 leaves the 3 of "foo".
QString parserError(const QString& text) {
    for (const ParserText& t : kParserErrors) {
        const QString english = QString::fromLatin1(t.english);
        const qsizetype at = english.indexOf(QStringLiteral("%1"));
        const QString before = english.left(at), after = english.mid(at + 2);
        // The size test keeps the two parts from sharing characters: "Unknown option '." starts
        // and ends correctly with one quote serving both, but has 17 characters where 18 are
        // needed.
        if (text.startsWith(before) && text.endsWith(after) &&
            text.size() >= before.size() + after.size()) {
            return translated(t.ours).arg(
                text.mid(before.size(), text.size() - before.size() - after.size()));
        }
    }
    return text;
}

// The help's headings in the user's language.
QString translatedHelp(QString help) {
    const QString usage = QStringLiteral("Usage: ");
    if (help.startsWith(usage))
        help.replace(0, usage.size(),
                     translated(QT_TRANSLATE_NOOP("CommandLine", "Usage:")) + QLatin1Char(' '));
    // Replaced only in the first line, so the same words in a description further down stay. The
    // +1 keeps the space, and 9 is the length of "[options]".
    const qsizetype options = help.indexOf(QStringLiteral(" [options]"));
    if (options >= 0 && options < help.indexOf(QLatin1Char('\n')))
        help.replace(options + 1, 9, translated(QT_TRANSLATE_NOOP("CommandLine", "[options]")));
    // The newlines on both sides limit this to a heading on a line of its own.
    help.replace(QStringLiteral("\nOptions:\n"),
                 QLatin1Char('\n') + translated(QT_TRANSLATE_NOOP("CommandLine", "Options:")) +
                     QLatin1Char('\n'));
    return help;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    QStringList list;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The program's name is never filtered, because the parser expects it as the first entry
        // and skips it.
        const std::string_view name = i == 0 ? std::string_view{} : toolkitName(args[i]);
        if (!name.empty() && among(kToolkitFlags, name))
            continue;
        if (!name.empty() && among(kToolkitOptionsWithValue, name)) {
            // "-platform xcb" uses up two arguments, "-platform=xcb" one. If the value is missing
            // at the end, i merely passes the size and the loop stops.
            if (args[i].find('=') == std::string::npos)
                ++i;  // its value
            continue;
        }
        list << QString::fromLocal8Bit(args[i].c_str());
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(translated(
        QT_TRANSLATE_NOOP("CommandLine",
                          "vadazu keys a transmitter in Morse code through a parallel or serial "
                          "port.")));
    const QCommandLineOption help(
        QStringList{QStringLiteral("h"), QStringLiteral("help")},
        translated(QT_TRANSLATE_NOOP("CommandLine", "Show this help and quit.")));
    const QCommandLineOption version(
        QStringList{QStringLiteral("v"), QStringLiteral("version")},
        translated(QT_TRANSLATE_NOOP("CommandLine", "Show the version and quit.")));
    // The third argument, the value's name, is what makes an option take a value; without it
    // "--settings x" would leave x as a positional argument.
    const QCommandLineOption settings(
        QStringLiteral("settings"),
        translated(QT_TRANSLATE_NOOP("CommandLine",
                                     "Settings file (default: Paramet.ini beside "
                                     "the program, else in ~/.config/vadazu/).")),
        translated(QT_TRANSLATE_NOOP("CommandLine", "file")));
    const QCommandLineOption send(
        QStringLiteral("send"),
        translated(QT_TRANSLATE_NOOP("CommandLine", "Text to send once started.")),
        translated(QT_TRANSLATE_NOOP("CommandLine", "text")));
    const QCommandLineOption sendFile(
        QStringLiteral("send-file"),
        translated(QT_TRANSLATE_NOOP("CommandLine", "Text to send once started, from a file.")),
        translated(QT_TRANSLATE_NOOP("CommandLine", "file")));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        translated(QT_TRANSLATE_NOOP("CommandLine", "Save the window as a PNG and quit.")),
        translated(QT_TRANSLATE_NOOP("CommandLine", "png")));
    const QCommandLineOption report(
        QStringLiteral("report-startup"),
        translated(QT_TRANSLATE_NOOP("CommandLine",
                                     "Print when the window is shown, and the "
                                     "peak memory at exit.")));
    const QCommandLineOption control(
        QStringLiteral("control-port"),
        translated(QT_TRANSLATE_NOOP("CommandLine",
                                     "Logger control port ADDRESS:PORT, instead of the settings "
                                     "file's; empty for none.")),
        translated(QT_TRANSLATE_NOOP("CommandLine", "address")));
    parser.addOptions({help, version, settings, send, sendFile, screenshot, report, control});

    ParsedCommandLine result;
    // Holds the parser by reference and builds the text when called, so it must run after
    // addOptions.
    const auto usage = [&parser] {
        // Without an application object the parser cannot know the program's name.
        return translatedHelp(parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                        QStringLiteral("vadazu")))
            .toStdString();
    };
    // parse() only reports failure, whereas process() would print and exit by itself. A mistyped
    // option wins over help: "--help --bogus" ends with 2.
    if (!parser.parse(list)) {
        result.exitCode = 2;
        result.error = "vadazu: " + parserError(parser.errorText()).toStdString() + "\n" + usage();
        return result;
    }
    // Tested before the positional arguments, so "--help stray" still shows the help and ends with
    // 0.
    if (parser.isSet(help)) {
        result.exitCode = 0;
        result.output = usage();
        return result;
    }
    if (parser.isSet(version)) {
        result.exitCode = 0;
        // VADAZU_VERSION must be a string literal, as it is joined to its neighbours at compile
        // time.
        result.output = "vadazu " VADAZU_VERSION "\n";
        return result;
    }
    // Only the first stray argument is named: "--send-file a.txt b.txt" complains about b.txt.
    if (!parser.positionalArguments().isEmpty()) {
        result.exitCode = 2;
        result.error =
            "vadazu: " +
            translated(QT_TRANSLATE_NOOP("CommandLine",
                                         "unexpected argument '%1': every option starts with --"))
                .arg(parser.positionalArguments().constFirst())
                .toStdString() +
            "\n" + usage();
        return result;
    }

    CommandLine& o = result.options;
    // Empty when the option is not given. The strings are UTF-8 whatever the locale's encoding,
    // and a repeated option yields its last value.
    o.settingsPath = parser.value(settings).toStdString();
    if (parser.isSet(send))
        o.sendText = parser.value(send).toStdString();
    if (parser.isSet(sendFile))
        o.sendFile = parser.value(sendFile).toStdString();
    if (parser.isSet(screenshot))
        o.screenshot = parser.value(screenshot).toStdString();
    o.reportStartup = parser.isSet(report);
    // isSet keeps "--control-port=", an empty string, apart from an absent option, which leaves
    // the optional unset.
    if (parser.isSet(control))
        o.controlPort = parser.value(control).toStdString();
    // exitCode is still unset here, which tells the caller to go on and use the options.
    return result;
}

}  // namespace vadazu::console
