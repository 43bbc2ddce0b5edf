// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace kt517 {

// The window lives in a module of the program's own, which the program loads only when the
// window is wanted: the modes without one then start with Qt Core and the core alone, and never
// map the GUI libraries.

// The window's entry point, exported by the module with C linkage under kWindowEntryName:
// opens the window with the program's arguments, the toolkit taking its own options out of
// them, and returns the program's exit status once the window has closed.
using WindowEntry = int (*)(int *argc, char **argv);
inline constexpr char kWindowEntryName[] = "kt517RunWindow";

// The module, loaded from its place beside the running program's own file (KT517_WINDOW_MODULE,
// relative to the program's folder): its entry point, or nullptr and, in `failure`, the
// system's text for what went wrong with the module's name, in the system encoding. The module
// stays loaded for the rest of the process.
struct LoadedWindow {
    WindowEntry entry = nullptr;
    std::string failure;
};
LoadedWindow LoadWindowModule();

} // namespace kt517
