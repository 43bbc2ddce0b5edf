// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include "system_text.h"

namespace kt517 {

namespace {

// The parser and its options, the same for both readings of the command line.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption once{QStringLiteral("once"),
                            QStringLiteral("Does one run without the window and ends: exit status "
                                           "0 when the document was written, 1 when the page is "
                                           "missing, 2 for every other failure.")};
    QCommandLineOption service{
        QStringLiteral("service"),
        QStringLiteral("Runs without the window, once at start and then every seven minutes, "
                       "until SIGTERM, SIGINT or SIGHUP ends it. Each failure goes to standard "
                       "error once, however many runs it lasts.")};
    QCommandLineOption loadFromPath{QStringLiteral("load-path"),
                                    QStringLiteral("The folder of the page, with its trailing "
                                                   "\"/\" (default \"C:/wamp/www/\")."),
                                    QStringLiteral("path")};
    QCommandLineOption loadFromFile{QStringLiteral("load-file"),
                                    QStringLiteral("The page's file name (default \"index.htm\")."),
                                    QStringLiteral("name")};
    QCommandLineOption saveToPath{QStringLiteral("save-path"),
                                  QStringLiteral("The folder of the document, with its trailing "
                                                 "\"/\" (default \"C:/wamp/www/\")."),
                                  QStringLiteral("path")};
    QCommandLineOption saveToFile{
        QStringLiteral("save-file"),
        QStringLiteral("The document's file name (default \"kt517.xml\")."),
        QStringLiteral("name")};

    Options() {
        // Broken by hand: the parser prints the description as it is.
        parser.setApplicationDescription(QStringLiteral(
            "Reads the temperature at line 20, characters 13 to 18, of a web page, converts\n"
            "a Fahrenheit reading to degrees Celsius and writes it into an EEML document.\n"
            "Each folder and file name are joined exactly as given. Without --once or\n"
            "--service it opens its window, with the path fields set from the options."));
        parser.addOptions({once, service, loadFromPath, loadFromFile, saveToPath, saveToFile});
    }

    std::optional<QString> valueOf(const QCommandLineOption &option) const {
        if (!parser.isSet(option))
            return std::nullopt;
        return parser.value(option);
    }
};

CommandLine Error(const QString &message) {
    return {CommandLine::Mode::Error,
            {},
            QCoreApplication::applicationName() + QStringLiteral(": ") + message +
                QLatin1Char('\n')};
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments) {
    Options options;
    if (!options.parser.parse(arguments))
        return Error(options.parser.errorText());
    if (!options.parser.positionalArguments().isEmpty())
        return Error(QStringLiteral("Unexpected argument '%1'.")
                         .arg(options.parser.positionalArguments().constFirst()));
    if (options.parser.isSet(options.once) && options.parser.isSet(options.service))
        return Error(QStringLiteral("--once and --service cannot be used together."));

    // Qt's own help option also answers to --help-all, which would add the toolkit's options.
    if (options.parser.isSet(options.help) || options.parser.isSet(QStringLiteral("help-all")))
        return {CommandLine::Mode::Help, {}, options.parser.helpText()};
    if (options.parser.isSet(options.version))
        return {CommandLine::Mode::Version,
                {},
                QCoreApplication::applicationName() + QLatin1Char(' ') +
                    QCoreApplication::applicationVersion() + QLatin1Char('\n')};

    CommandLine commandLine;
    commandLine.mode = options.parser.isSet(options.once)      ? CommandLine::Mode::Once
                       : options.parser.isSet(options.service) ? CommandLine::Mode::Service
                                                               : CommandLine::Mode::Window;
    commandLine.paths = {options.valueOf(options.loadFromPath),
                         options.valueOf(options.loadFromFile), options.valueOf(options.saveToPath),
                         options.valueOf(options.saveToFile)};
    return commandLine;
}

bool WantsWindow(int argc, char **argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(FromSystemText(argv[index]));
    Options options;
    // A failed parse still marks the options it recognised.
    options.parser.parse(arguments);
    for (const QCommandLineOption *option :
         {&options.once, &options.service, &options.help, &options.version}) {
        if (options.parser.isSet(*option))
            return false;
    }
    return !options.parser.isSet(QStringLiteral("help-all"));
}

} // namespace kt517
