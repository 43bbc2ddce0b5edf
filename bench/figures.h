// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kt517::bench {

// Which side of its goal a figure has to stay on.
enum class Goal { AtMost, AtLeast };

// Prints the figure `name` as one line "RESULT | name | measured | goal | PASS or MISS", the
// form scripts/bench gathers into its closing table; `unit` follows both numbers and is empty
// for a plain ratio. Returns whether `measured` meets the goal `target`.
bool ReportFigure(std::string_view name, double measured, Goal goal, double target,
                  std::string_view unit = {});

// Runs the registered benchmarks with the flags in `argv` (benchmark::Initialize must have
// seen them), repeated and shuffled among each other so that the machine's noise falls on
// every side of a ratio alike, and returns each benchmark's median over the repetitions: its
// time per iteration in seconds under its name, each of its counters under "name/counter".
// Prints the usual console table as it goes.
std::map<std::string, double> RunForMedians();

// The median of `values`, the mean of the middle two for an even count; 0 for no values.
double Median(std::vector<double> values);

// How many minor page faults the process has taken so far: each is a page of memory touched
// for the first time since the system handed it out, so a side that copies into fresh memory
// shows it here.
long MinorFaults();

// `argv` with the default repetition flags put in front, so that flags given on the command
// line still win; the strings live as long as the program.
char **WithRepetitionFlags(int &argc, char **argv);

} // namespace kt517::bench
