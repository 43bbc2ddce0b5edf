// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

namespace kt517 {

// Whether `name` names something a run can read: an entry that is not a directory (links
// followed). An empty name, a directory or a name ending in a separator does not exist; "*"
// and "?" are ordinary characters. Never throws: any failure means "does not exist".
bool SourceExists(const std::string &name);

// All bytes of the file `name`, read under a shared lock that is released before returning.
// A symbolic link at the name is followed by the system's rules to a plain file only, and not
// at all when the process runs as root. Throws RunError: "Cannot open file ..." when it cannot
// be opened, is such a link, or another process holds the file locked for writing; "Text exceeds
// memo capacity" when it holds more than `capacity` bytes (found without reading it whole); "Stream
// read error" when a read fails.
std::string LoadSourceFile(const std::string &name, std::size_t capacity);

} // namespace kt517
