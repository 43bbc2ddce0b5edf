// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringView>

#include "system_text.h"
#include "termination_signals.h"
#include "window_defaults.h"

namespace kt517 {

namespace {

// " (default "<text>")." for a field's default text.
QString DefaultIs(std::string_view text) {
    return QStringLiteral(" (default \"%1\").").arg(FromSystemText(text));
}

// The parser and its options, the same for both readings of the command line.
struct Options {
    // Declared before the options because members are initialised in this order, and the help and
    // version initialisers already call the parser.
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    // A name and a description alone make a plain switch; the path options below also pass a value
    // name, and that is what makes the parser demand a value after them.
    QCommandLineOption once{QStringLiteral("once"),
                            QStringLiteral("Does one run without the window and ends: exit status "
                                           "0 when the document was written, 1 when the page is "
                                           "missing, 2 for every other failure.")};
    QCommandLineOption service{
        QStringLiteral("service"),
        QStringLiteral("Runs without the window, once at start and then every seven minutes, "
                       "until %1 ends it. Each failure goes to standard error once, however "
                       "many runs it lasts.")
            .arg(QLatin1StringView(kTerminationRequests))};
    // The default stands only in the help text. The parser gets no default value, so an option
    // left out stays distinguishable from one given with the default's own text.
    QCommandLineOption loadFromPath{
        QStringLiteral("load-path"),
        QStringLiteral("The folder of the page, with its trailing \"/\"") +
            DefaultIs(kDefaultLoadFromPath),
        QStringLiteral("path")};
    QCommandLineOption loadFromFile{QStringLiteral("load-file"),
                                    QStringLiteral("The page's file name") +
                                        DefaultIs(kDefaultLoadFromFile),
                                    QStringLiteral("name")};
    QCommandLineOption saveToPath{
        QStringLiteral("save-path"),
        QStringLiteral("The folder of the document, with its trailing \"/\"") +
            DefaultIs(kDefaultSaveToPath),
        QStringLiteral("path")};
    QCommandLineOption saveToFile{QStringLiteral("save-file"),
                                  QStringLiteral("The document's file name") +
                                      DefaultIs(kDefaultSaveToFile),
                                  QStringLiteral("name")};

    // The body runs once every option member is complete, so the parser receives finished copies.
    // Later lookups with the members work because the parser finds options by name.
    Options() {
        // Broken by hand: the parser prints the description as it is.
        parser.setApplicationDescription(QStringLiteral(
            "Reads the temperature at line 20, characters 13 to 18, of a web page, converts\n"
            "a Fahrenheit reading to degrees Celsius and writes it into an EEML document.\n"
            "Each folder and file name are joined exactly as given. Without --once or\n"
            "--service it opens its window, with the path fields set from the options."));
        // Help and version are absent here because their initialisers have already registered
        // them.
        parser.addOptions({once, service, loadFromPath, loadFromFile, saveToPath, saveToFile});
    }

    // Keeps "not given" apart from "given but empty": --save-path= yields an empty text, which
    // replaces the field's default, while a missing option yields nullopt and leaves it. Of a
    // repeated option the last value counts.
    std::optional<QString> valueOf(const QCommandLineOption &option) const {
        if (!parser.isSet(option))
            return std::nullopt;
        return parser.value(option);
    }
};

// The toolkit's own options, as the window's application object takes them out of the
// arguments (Qt 6.4), with one dash or two: whether a value follows, and whether it may instead
// follow an "=" in the same argument.
struct ToolkitOption {
    QLatin1StringView name;
    bool takesValue;
    // With "-style=fusion" the whole argument is the toolkit's. "-platform=xcb" is not in that
    // form, so it goes on to the parser and ends as a usage error.
    bool equalsForm;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {QLatin1StringView("platform"), true, false},
    {QLatin1StringView("platformpluginpath"), true, false},
    {QLatin1StringView("platformtheme"), true, false},
    {QLatin1StringView("plugin"), true, false},
    {QLatin1StringView("qwindowgeometry"), true, false},
    {QLatin1StringView("qwindowtitle"), true, false},
    {QLatin1StringView("qwindowicon"), true, false},
    {QLatin1StringView("geometry"), true, false},
    {QLatin1StringView("title"), true, false},
    {QLatin1StringView("icon"), true, false},
    {QLatin1StringView("session"), true, false},
    {QLatin1StringView("display"), true, false},
    {QLatin1StringView("name"), true, false},
    {QLatin1StringView("visual"), true, false},
    {QLatin1StringView("style"), true, true},
    {QLatin1StringView("stylesheet"), true, true},
    {QLatin1StringView("qmljsdebugger"), true, true},
    {QLatin1StringView("reverse"), false, false},
    {QLatin1StringView("testability"), false, false},
    {QLatin1StringView("widgetcount"), false, false},
    {QLatin1StringView("nograb"), false, false},
    {QLatin1StringView("dograb"), false, false},
    {QLatin1StringView("qdevel"), false, false},
    {QLatin1StringView("qdebug"), false, false},
};

// The toolkit's option that `argument` is, `attached` telling whether its value came after
// "="; nullptr for any other argument.
const ToolkitOption *ToolkitOptionIn(QStringView argument, bool &attached) {
    if (!argument.startsWith(u'-'))
        return nullptr;
    // One or two dashes are cut, so "-style" and "--style" both give "style". A lone "-" or "--"
    // leaves an empty name, which matches no entry and is left to the parser.
    argument = argument.mid(argument.startsWith(u"--") ? 2 : 1);
    // The first "=" splits, so a value may itself contain one: "-stylesheet=a=b" gives the name
    // "stylesheet".
    const qsizetype equals = argument.indexOf(u'=');
    attached = equals >= 0;
    const QStringView name = attached ? argument.first(equals) : argument;
    for (const ToolkitOption &option : kToolkitOptions) {
        // The comparison is exact and minds the case; an attached value on an option without that
        // form rejects the entry, and the search ends with nullptr.
        if (name == option.name && (!attached || option.equalsForm))
            return &option;
    }
    return nullptr;
}

// Reads `arguments` into `options`, passing over the toolkit's options wherever they stand, so
// that the command line reads the same whether or not the window's application object has
// taken them away. Returns the usage error, or an empty text.
QString Read(Options &options, const QStringList &arguments) {
    // The arguments left for the parser, in their given order. The program's name at index 0 is
    // kept unexamined, since the parser skips its first entry.
    QStringList own;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        bool attached = false;
        const ToolkitOption *toolkit =
            index == 0 ? nullptr : ToolkitOptionIn(arguments[index], attached);
        // The index advances inside the condition, and only when a separate value must follow.
        // From "-platform offscreen --once" the first two are dropped and --once is kept. A value
        // is skipped unread, even if it looks like an option. If the toolkit option is the last
        // argument, the index reaches the size and that option is named in the error.
        if (toolkit == nullptr)
            own.append(arguments[index]);
        else if (toolkit->takesValue && !attached && ++index == arguments.size())
            return QStringLiteral("Missing value after '%1'.").arg(arguments.last());
    }
    // parse() only reports a failure, whereas process() would print and end the program itself and
    // needs an application object, which WantsWindow does not have yet.
    if (!options.parser.parse(own))
        return options.parser.errorText();
    // The parser accepts arguments that are no options, so they are refused here.
    if (!options.parser.positionalArguments().isEmpty())
        return QStringLiteral("Unexpected argument '%1'.")
            .arg(options.parser.positionalArguments().constFirst());
    // The parser has no notion of options that exclude each other. ParseCommandLine relies on this
    // check when it picks the mode.
    if (options.parser.isSet(options.once) && options.parser.isSet(options.service))
        return QStringLiteral("--once and --service cannot be used together.");
    return {};
}

// Puts the program's name before the message and ends the line, giving "name: Missing value after
// '-platform'." and a line break. The paths stay unset.
CommandLine Error(const QString &message) {
    return {CommandLine::Mode::Error,
            {},
            QCoreApplication::applicationName() + QStringLiteral(": ") + message +
                QLatin1Char('\n')};
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments) {
    Options options;
    // Usage errors are settled before any option is looked at, so --help beside an unknown option
    // still gives the error.
    if (const QString error = Read(options, arguments); !error.isEmpty())
        return Error(error);

    // Qt's own help option also answers to --help-all, which would add the toolkit's options.
    if (options.parser.isSet(options.help) || options.parser.isSet(QStringLiteral("help-all")))
        return {CommandLine::Mode::Help, {}, options.parser.helpText()};
    if (options.parser.isSet(options.version))
        return {CommandLine::Mode::Version,
                {},
                QCoreApplication::applicationName() + QLatin1Char(' ') +
                    QCoreApplication::applicationVersion() + QLatin1Char('\n')};

    CommandLine commandLine;
    // Read has refused --once together with --service, so at most one of them is set and the order
    // of these tests does not matter.
    commandLine.mode = options.parser.isSet(options.once)      ? CommandLine::Mode::Once
                       : options.parser.isSet(options.service) ? CommandLine::Mode::Service
                                                               : CommandLine::Mode::Window;
    // The order must follow the members of PathOptions: all four have the same type, so a swap
    // would compile and put a text into the wrong field.
    commandLine.paths = {options.valueOf(options.loadFromPath),
                         options.valueOf(options.loadFromFile), options.valueOf(options.saveToPath),
                         options.valueOf(options.saveToFile)};
    return commandLine;
}

// Shares Read with ParseCommandLine so that both judge the same arguments alike. An option that
// adds another mode without a window has to be known in both functions.
bool WantsWindow(int argc, char **argv) {
    QStringList arguments;
    // QCoreApplication::arguments() needs an application object, so the raw arguments are decoded
    // here. The toolkit's options are still among them, and Read passes over them.
    for (int index = 0; index < argc; ++index)
        arguments.append(FromSystemText(argv[index]));
    Options options;
    if (!Read(options, arguments).isEmpty())
        return false;
    // Pointers spare copying the options into the list.
    for (const QCommandLineOption *option :
         {&options.once, &options.service, &options.help, &options.version}) {
        if (options.parser.isSet(*option))
            return false;
    }
    // Registered along with the help option but without a member of its own, so it is asked for by
    // name.
    return !options.parser.isSet(QStringLiteral("help-all"));
}

} // namespace kt517
