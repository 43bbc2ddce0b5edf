// SPDX-License-Identifier: MIT
// A window module that does not fit the libraries installed: its entry point calls a function
// that none of them has, as a module built for another version of the toolkit calls one that
// the installed version lacks.

extern "C" int kt517FunctionNoLibraryHas();

extern "C" __attribute__((visibility("default"))) int kt517RunWindow(int *, char **) {
    return kt517FunctionNoLibraryHas();
}
