// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kt517 {

// Makes the file `name` hold `bytes`. The name is opened by the system's own rules (links,
// permissions). The new content is written to a new file in the target's folder, flushed to
// disk, given the old file's owner, group, permissions (ACL included) and extended attributes
// (a new file gets what creating it directly gives) and renamed over the target, so a reader
// sees the old document or the new one, never part of one; temporary files an earlier process
// left there (older than a minute, ours) are removed first. A symbolic link the system lets us
// follow is kept and the plain file it names replaced in its own folder; a link to nothing or
// to anything but a plain file is refused, and so is any link at the name when the process
// runs as root. The file is written over in place where its folder takes no new entries (never
// through a link), where the replacement could not be given its owner, group or permissions,
// and for a FIFO or device named directly: room is claimed first and the file is never cut,
// so it keeps the longest length it has had, blanks following a shorter document; as root,
// never a file with another name in a folder another user may write. No lock is taken. Throws
// RunError: "Cannot create file ..." when the target cannot be created or replaced (missing
// folder, no permission, a refused link, a FIFO nobody reads, such a file with another name),
// "Stream write error" when fewer bytes are written than `bytes` holds or they cannot be forced
// to disk; the old file is then left as it was (written in place: as it was, and the free space
// too, where the write is known beforehand not to fit, past the size limit or into more free
// space than an old file's holes and growth would take; else whole, followed at most by blanks,
// unless the write itself failed after the room was claimed).
void ReplaceOutputFile(const std::string &name, std::string_view bytes);

} // namespace kt517
