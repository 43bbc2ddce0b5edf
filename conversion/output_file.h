// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kt517 {

// Makes the file `name` hold exactly `bytes`. The new content is written to a temporary file
// beside the target, flushed to disk, given the old file's permission bits (0666 less the
// umask for a new file) and renamed over the target, so a reader sees the old document or the
// new one, never part of one; a symbolic link is kept and the file it points to replaced.
// Where the folder takes no new entries, and for a target that is no plain file (a FIFO, a
// device), it is truncated and written in place instead. Throws RunError: "Cannot create
// file ..." when the target cannot be created or replaced (missing folder, no permission,
// locked by another process), "Stream write error" when fewer bytes are written than `bytes`
// holds; the old file is then left as it was (unless it was being written in place).
void ReplaceOutputFile(const std::string &name, std::string_view bytes);

} // namespace kt517
