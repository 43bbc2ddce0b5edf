// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>

namespace kt517 {

// The path fields' texts at every start, before the user or an option changes them. On Linux
// they are relative names, resolved against the folder the program was started in.
inline constexpr std::string_view kDefaultLoadFromPath = "C:/wamp/www/";
inline constexpr std::string_view kDefaultLoadFromFile = "index.htm";
inline constexpr std::string_view kDefaultSaveToPath = "C:/wamp/www/";
inline constexpr std::string_view kDefaultSaveToFile = "kt517.xml";

// Milliseconds from one automatic run to the next.
inline constexpr int kReloadInterval = 420000;

// The most bytes the source pane takes. The window's pane sets the figure: setPlainText takes
// about 40 ms for 1 MiB of page-like lines, 0.2 s for 4 MiB, 0.85 s for 16 MiB and 4.2 s for
// 64 MiB offscreen (peak memory 37, 73, 220 and 800 MiB), and a run blocks the window while it
// fills the pane; 4 MiB is the largest power of two that keeps a run well under a second. A run
// without the window takes no more, so that it fails where "Do it" would.
inline constexpr std::size_t kSourcePaneCapacity = std::size_t{4} << 20;

} // namespace kt517
