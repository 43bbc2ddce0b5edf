// SPDX-License-Identifier: MIT
#pragma once

namespace kt517 {

// Sends standard output and standard error that lead nowhere to the console the program was
// started from, if any. A window program on Windows gets no console of its own, so what
// --once, --service, --help and --version write would otherwise be lost there; output sent
// to a file or a pipe stays where it goes.
void UseParentConsole();

} // namespace kt517
