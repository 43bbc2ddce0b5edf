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

// The most bytes the source pane takes: the page's bytes, and again its text in the pane, where
// each line break is the two bytes CR LF. It counts bytes, not lines. The window's pane sets the
// figure: setPlainText takes about 40 ms for 1 MiB of page-like lines, 0.2 s for 4 MiB, 0.85 s
// for 16 MiB and 4.2 s for 64 MiB offscreen (peak memory 37, 73, 220 and 800 MiB), and a run
// blocks the window while it fills the pane; 4 MiB is the largest power of two that keeps a run
// of page-like lines well under a second. A page of millions of short lines is another matter:
// the pane lays out each line, and 2 Mi empty lines, within the limit, hold the window for
// seconds (4 to 6 s offscreen, most of it the widget's own; a bare pane takes as long) and leave
// hundreds of MiB resident. A run without the window takes no more, so that it fails where
// "Do it" would, and shows nothing, so it stays quick on such a page.
inline constexpr std::size_t kSourcePaneCapacity = std::size_t{4} << 20;

} // namespace kt517
