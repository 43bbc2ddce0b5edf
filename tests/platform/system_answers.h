// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// What this system answers to the failures the tests make: its own code for each, pinned in
// system_answers_<system>.cpp, and the file messages a run shows for a code. The texts and the
// paths are made here from the system's and the standard library's own answers, never by the
// code under test, so that a wrong text or path there cannot pass as expected.

struct SystemCodes {
    std::uint32_t missingFile;     // opening a file that is not there
    std::uint32_t missingFolder;   // opening or creating a file in a folder that is not there
    std::uint32_t readOnly;        // writing a file the user may not change
    std::uint32_t folderInPlace;   // writing a folder as a file
    std::uint32_t heldPage;        // reading a page that its writer holds
    std::uint32_t emptyName;       // creating a file under an empty name
    std::uint32_t endsInSeparator; // creating a file under a name that ends in a separator
};
extern const SystemCodes kSystemCodes;

// "Cannot open file "<path>". <text>" and "Cannot create file "<path>". <text>", the text the
// system's for `code` as the messages end it; `path` as the message shows it (see
// ExpectedFullPath).
std::string CannotOpenMessage(const std::string &path, std::uint32_t code);
std::string CannotCreateMessage(const std::string &path, std::uint32_t code);

// The system's text for `code` as the messages end it: the C library's on Linux, the system's
// message table's on Windows, with trailing blanks, full stops and line breaks removed.
std::string SystemTextOf(std::uint32_t code);

// `name` as a message shows it, made by the standard library: joined to the current folder
// unless it is a full path already, with "." and ".." taken out and, on Windows, the
// separators made backslashes; an empty name as it stands.
std::string ExpectedFullPath(const std::string &name);
