// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kt517 {

// Makes the file `name` hold exactly `bytes`. The name is opened by the system's own rules
// (links, permissions). The new content is written to a new file in the target's folder,
// flushed to disk, given the old file's owner, permissions (ACL included) and extended
// attributes (a new file gets what creating it directly gives) and renamed over the target, so
// a reader sees the old document or the new one, never part of one; temporary files an
// earlier process left there (older than a minute, ours) are removed first. A symbolic link
// the system lets us follow is kept and the plain file it names replaced in its own folder; a
// link to nothing or to anything but a plain file is refused, and nothing is written in place
// through a link. Where the folder takes no new entries, and for a FIFO or device named
// directly, the file is written over in place, never cut short first. No lock is taken. Throws
// RunError: "Cannot create file ..." when the target cannot be created or replaced (missing folder,
// no permission, a refused link, a FIFO nobody reads), "Stream write error" when fewer bytes are
// written than `bytes` holds or they cannot be forced to disk; the old file is then left as it was
// (unless it was being written in place).
void ReplaceOutputFile(const std::string &name, std::string_view bytes);

} // namespace kt517
