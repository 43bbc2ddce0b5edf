// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kt517 {

// The path options; each one given replaces the default of one path field.
struct PathOptions {
    std::optional<QString> loadFromPath;
    std::optional<QString> loadFromFile;
    std::optional<QString> saveToPath;
    std::optional<QString> saveToFile;
};

// What the command line asks for.
struct CommandLine {
    enum class Mode { Window, Once, Service, Help, Version, Error };
    Mode mode = Mode::Window;
    PathOptions paths;
    // For Help and Version the text for standard output, for Error the message for standard
    // error; each line ended by "\n". Empty otherwise.
    QString text;
};

// Reads `arguments`, the program's own name first, as QCoreApplication::arguments() gives
// them. The toolkit's own options (-platform, -style and the others Qt's window takes) are
// passed over, whether or not an application object has taken them away. A usage error (an
// unknown option, a missing value, an argument that is no option, --once with --service) gives
// Mode::Error; otherwise --help comes first, then --version. Needs the application object,
// whose name the texts use.
CommandLine ParseCommandLine(const QStringList &arguments);

// Whether the program's arguments ask for the window: they do when ParseCommandLine would give
// Mode::Window. Decided before any application object exists, so that a usage error and the
// modes without a window never load the window, its libraries or a GUI platform plugin.
bool WantsWindow(int argc, char **argv);

} // namespace kt517
