// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QTest>

#include <optional>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "termination_signals.h"
#include "window_defaults.h"

using kt517::CommandLine;
using kt517::ParseCommandLine;
using Mode = kt517::CommandLine::Mode;

// Makes Mode a type the test tables can store, as addColumn() and QFETCH need. The macro has to
// stand outside every namespace and before the first use in a table.
Q_DECLARE_METATYPE(kt517::CommandLine::Mode)

namespace {

// The program's name first, as the application object hands the arguments over.
QStringList Arguments(const QStringList &options) {
    return QStringList{QStringLiteral("kt517")} + options;
}

// A field's option as a test row gives it: a null string for an option not given.
std::optional<QString> Given(const QString &value) {
    // Tests for null, not for empty: QString keeps the two apart, so a row's "" becomes a given,
    // empty value and a default-built QString becomes nullopt. With isEmpty() here, the row about
    // the empty path would check nothing.
    return value.isNull() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

// Each slot ending in _data fills a table, and the slot of the same name without it then runs once
// for each row. The parsing cases look at the mode, paths and text of the CommandLine that comes
// back; the last pair asks WantsWindow() instead, which works on the raw argc and argv.
class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void modesAndPaths_data();
    void modesAndPaths();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void whetherTheWindowIsWanted_data();
    void whetherTheWindowIsWanted();
};

void CommandLineTest::modesAndPaths_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("loadFromPath");
    QTest::addColumn<QString>("loadFromFile");
    QTest::addColumn<QString>("saveToPath");
    QTest::addColumn<QString>("saveToFile");
    // Null rather than empty, which Given() turns into an option that was not given.
    const QString none;
    QTest::newRow("nothing: the window, every default kept")
        << QStringList{} << Mode::Window << none << none << none << none;
    QTest::newRow("all four fields")
        << QStringList{"--load-path", "/srv/www/", "--load-file", "page.htm",
                       "--save-path", "/srv/out/", "--save-file", "feed.xml"}
        << Mode::Window << "/srv/www/"
        << "page.htm"
        << "/srv/out/"
        << "feed.xml";
    QTest::newRow("--once, one field, = form") << QStringList{"--once", "--save-file=feed.xml"}
                                               << Mode::Once << none << none << none << "feed.xml";
    QTest::newRow("--service after a path")
        << QStringList{"--load-path", "/var/www/html/", "--service"} << Mode::Service
        << "/var/www/html/" << none << none << none;
    // The option was given, so the field holds an empty string; nullopt would mean that the
    // default stays.
    QTest::newRow("an empty path is given, not left out")
        << QStringList{"--once", "--load-path", ""} << Mode::Once << "" << none << none << none;
    // --save-file takes the next argument whatever it looks like. Here --once is a file name, and
    // the mode stays Window.
    QTest::newRow("a value that looks like an option is a value")
        << QStringList{"--save-file", "--once"} << Mode::Window << none << none << none << "--once";
    QTest::newRow("the last of a repeated option counts")
        << QStringList{"--load-file", "a.htm", "--load-file", "b.htm"} << Mode::Window << none
        << "b.htm" << none << none;
    // Toolkit options go together with their values: -platform takes offscreen, --platform takes
    // xcb, -style takes fusion and -qwindowgeometry takes 540x560, while -reverse takes none and
    // --style=fusion carries its own. A value left behind would be reported as an unexpected
    // argument.
    QTest::newRow("the toolkit's options passed over, wherever they stand")
        << QStringList{"-platform",   "offscreen",   "--once",   "--style=fusion",
                       "--load-path", "/srv/www/",   "-reverse", "--platform",
                       "xcb",         "-style",      "fusion",   "-qwindowgeometry",
                       "540x560",     "--save-file", "feed.xml"}
        << Mode::Once << "/srv/www/" << none << none << "feed.xml";
    // The toolkit's options are taken out first: -title goes with its value t, and --save-file
    // then finds feed.xml next to it. In the other order the file name would be -title, with t and
    // feed.xml left over as unexpected arguments.
    QTest::newRow("a toolkit option as a value is taken by the toolkit, as in the window")
        << QStringList{"--save-file", "-title", "t", "feed.xml"} << Mode::Window << none << none
        << none << "feed.xml";
    QTest::newRow("text beyond ASCII")
        << QStringList{"--save-path", "/srv/www/t\u00e9st/"} << Mode::Window << none << none
        << "/srv/www/t\u00e9st/" << none;
}

void CommandLineTest::modesAndPaths() {
    QFETCH(QStringList, options);
    QFETCH(Mode, mode);
    QFETCH(QString, loadFromPath);
    QFETCH(QString, loadFromFile);
    QFETCH(QString, saveToPath);
    QFETCH(QString, saveToFile);
    const CommandLine line = ParseCommandLine(Arguments(options));
    QCOMPARE(line.mode, mode);
    QCOMPARE(line.paths.loadFromPath, Given(loadFromPath));
    QCOMPARE(line.paths.loadFromFile, Given(loadFromFile));
    QCOMPARE(line.paths.saveToPath, Given(saveToPath));
    QCOMPARE(line.paths.saveToFile, Given(saveToFile));
    // The text is for the modes that print something; a line that leads to a run or the window
    // leaves it empty.
    QCOMPARE(line.text, QString());
}

void CommandLineTest::usageErrors_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    // The valid --once beside it does not save the line: the mode becomes Error. This message
    // names the option without its dashes, whereas the one for a missing value quotes it as typed.
    QTest::newRow("unknown option")
        << QStringList{"--once", "--bogus"} << "Unknown option 'bogus'.";
    QTest::newRow("missing value")
        << QStringList{"--once", "--load-path"} << "Missing value after '--load-path'.";
    QTest::newRow("an argument that is no option")
        << QStringList{"index.htm"} << "Unexpected argument 'index.htm'.";
    // The message names the two in a fixed order, not in the order they were given.
    QTest::newRow("both modes") << QStringList{"--service", "--once"}
                                << "--once and --service cannot be used together.";
    // The order on the line does not matter: --help stands first and still loses to the error
    // after it.
    QTest::newRow("an error goes before --help")
        << QStringList{"--help", "--bogus"} << "Unknown option 'bogus'.";
    QTest::newRow("a one-letter option") << QStringList{"-x"} << "Unknown option 'x'.";
    QTest::newRow("a toolkit option without its value")
        << QStringList{"--once", "-platform"} << "Missing value after '-platform'.";
    // The toolkit takes "=" only after these three, so the window would not get it either.
    QTest::newRow("a toolkit option with its value after =")
        << QStringList{"--platform=offscreen"} << "Unknown option 'platform'.";
}

void CommandLineTest::usageErrors() {
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const CommandLine line = ParseCommandLine(Arguments(options));
    QCOMPARE(line.mode, Mode::Error);
    // The text is complete as it stands, with the program's name in front and the line end
    // included.
    QCOMPARE(line.text, QCoreApplication::applicationName() + ": " + message + "\n");
}

void CommandLineTest::helpAndVersion() {
    // The version goes into the text while the line is parsed, so it has to be set before that.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    const CommandLine version = ParseCommandLine(Arguments({"--version"}));
    QCOMPARE(version.mode, Mode::Version);
    QCOMPARE(version.text, QCoreApplication::applicationName() + " 1.2.3\n");

    // Help wins over --version and --once on the same line, in each of its three spellings.
    for (const char *option : {"--help", "-h", "--help-all"}) {
        const CommandLine help = ParseCommandLine(Arguments({option, "--version", "--once"}));
        QCOMPARE(help.mode, Mode::Help);
        QVERIFY(help.text.startsWith("Usage: "));
        for (const char *named : {"--once", "--service", "--load-path <path>", "--load-file <name>",
                                  "--save-path <path>", "--save-file <name>"})
            QVERIFY2(help.text.contains(QLatin1String(named)), named);
        // The service ends as this system asks programs to end, and each default is the
        // field's; the parser breaks the lines where it likes.
        const QString words = help.text.simplified();
        // simplified() has turned each line break and run of blanks into one blank, so a phrase is
        // found even where the help text wraps inside it.
        QVERIFY(words.contains(QStringLiteral("until %1 ends it")
                                   .arg(QLatin1StringView(kt517::kTerminationRequests))));
        for (const std::string_view field :
             {kt517::kDefaultLoadFromPath, kt517::kDefaultLoadFromFile, kt517::kDefaultSaveToPath,
              kt517::kDefaultSaveToFile})
            QVERIFY(words.contains(QStringLiteral("(default \"%1\")")
                                       .arg(QLatin1StringView(field.data(), field.size()))));
    }
}

void CommandLineTest::whetherTheWindowIsWanted_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("wanted");
    QTest::newRow("nothing") << QStringList{} << true;
    QTest::newRow("paths only") << QStringList{"--load-path", "/srv/www/"} << true;
    QTest::newRow("the toolkit's own options")
        << QStringList{"-platform", "offscreen", "-style=fusion", "--reverse"} << true;
    // A usage error is given without a window, where there may be no display.
    QTest::newRow("an unknown option") << QStringList{"--serv"} << false;
    QTest::newRow("a one-letter option") << QStringList{"-x"} << false;
    QTest::newRow("an argument that is no option") << QStringList{"foo"} << false;
    QTest::newRow("a toolkit option without its value") << QStringList{"-platform"} << false;
    QTest::newRow("--once") << QStringList{"--once"} << false;
    // An error and a run mode agree here: neither needs a window.
    QTest::newRow("--once with an error") << QStringList{"--once", "--bogus"} << false;
    QTest::newRow("--service") << QStringList{"--service"} << false;
    QTest::newRow("--help") << QStringList{"--help"} << false;
    QTest::newRow("--version") << QStringList{"--version"} << false;
    // The toolkit's help option answers to it too; it must not need a display either.
    QTest::newRow("--help-all") << QStringList{"--help-all"} << false;
    // A plain search for --once among the arguments would answer false. It is the value of
    // --save-file, so the window is still wanted, in line with what ParseCommandLine() makes of
    // the same arguments.
    QTest::newRow("--once as a value") << QStringList{"--save-file", "--once"} << true;
}

void CommandLineTest::whetherTheWindowIsWanted() {
    QFETCH(QStringList, options);
    QFETCH(bool, wanted);
    // Owns the characters that argv points into, so it has to live until WantsWindow() has
    // returned. They are in the system's encoding, as a real command line would be.
    std::vector<QByteArray> bytes;
    for (const QString &argument : Arguments(options))
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    // argv ends in a null pointer that the count leaves out: bytes.size() is passed, not
    // argv.size().
    argv.push_back(nullptr);
    QCOMPARE(kt517::WantsWindow(static_cast<int>(bytes.size()), argv.data()), wanted);
}

// Sets up a core application without a GUI, so these cases run where there is no display.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
