// SPDX-License-Identifier: MIT
#include "output_file.h"

#include "file_error.h"
#include "platform_file.h"
#include "run_error.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kt517 {

namespace {

constexpr const char *kWriteErrorMessage = "Stream write error";

// A replacement is written and put in place within milliseconds; one a minute old belongs to a
// process that ended before it could place or remove it.
constexpr std::int64_t kLeftoverAge = 60;

// Blanks are written in pieces no larger than this, over the tail of an old file that is far
// longer than any document (see WriteInPlace).
constexpr std::size_t kBlankPiece = 64 * 1024;

bool WriteAll(const platform::File &file, std::string_view bytes) {
    while (!bytes.empty()) {
        const platform::Result<std::size_t> count =
            platform::WriteSome(file, bytes.data(), bytes.size());
        if (!count || *count == 0)
            return false;
        bytes.remove_prefix(*count);
    }
    return true;
}

bool WriteAllAt(const platform::File &file, std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const platform::Result<std::size_t> count =
            platform::WriteSomeAt(file, offset, bytes.data(), bytes.size());
        if (!count || *count == 0)
            return false;
        offset += *count;
        bytes.remove_prefix(*count);
    }
    return true;
}

// Blanks from `offset` up to `end`.
bool WriteBlanksAt(const platform::File &file, std::uint64_t offset, std::uint64_t end) {
    while (offset < end) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, kBlankPiece));
        if (!WriteAllAt(file, offset, std::string(piece, ' ')))
            return false;
        offset += piece;
    }
    return true;
}

// Removes what a process that ended halfway through a replacement left in `folder`: files of
// our naming, our own, older than any replacement in progress takes. Only names this version
// makes count: those of earlier versions (".kt517-" or "." entry "." and six letters or digits)
// are names a user may have given a file of their own. Failures change nothing.
void RemoveLeftovers(const platform::Folder &folder) {
    const platform::Result<std::vector<std::string>> names = platform::ListFolder(folder);
    if (!names)
        return;
    const std::int64_t now = platform::Now();
    const unsigned long user = platform::CurrentUser();
    for (const std::string &name : *names) {
        if (!platform::IsTemporaryName(name))
            continue;
        const platform::Result<platform::FileStatus> status = platform::StatusOfEntry(folder, name);
        if (status && status->isRegular && status->owner == user &&
            status->modified <= now - kLeftoverAge)
            platform::RemoveEntry(folder, name);
    }
}

// Writes the document through the open file `file` itself: where the folder takes no new
// entries, where a replacement could not keep the old file's owner or permissions, and for a
// FIFO or device named directly. A plain file is never cut: a web server takes its size before
// it reads it, and a file that shrank in between would give a short answer. So the file keeps
// the longest length it has had, and blanks follow a shorter document, which XML allows after
// the root element. Before any byte is written, the whole write is known to fit: within the
// size limit, and in the free space that the old file's holes (a sparse file far longer than any
// document) and its growth take; else the run fails with the file and the free space as they
// were. Then the room is claimed, with blanks at the far end: a full disk or a quota that the
// first step could not foresee then fails the run with the old document still whole (at most
// followed by blanks). Growing the file by the system's own means would not do: cutting it
// longer shows a reader NUL bytes, and reserving blocks passes the size limit by.
void WriteInPlace(const platform::File &file, const platform::FileStatus &status,
                  std::string_view bytes) {
    if (!status.isRegular) {
        if (!WriteAll(file, bytes))
            throw RunError(kWriteErrorMessage);
        return;
    }
    // Step 1: whether it fits.
    const std::uint64_t size = status.size;
    const std::uint64_t length = bytes.size();
    if (!platform::RoomToWrite(file, std::max(size, length)))
        throw RunError(kWriteErrorMessage);
    // Step 2: the room. A document no longer than the old file needs none, but a blank over
    // the old last byte, the line break after the root element, shows that the disk takes the
    // writes (a copy-on-write file system, a disk that fails) before the document is touched.
    const bool reserved = length > size ? WriteBlanksAt(file, size, length)
                                        : size == 0 || WriteAllAt(file, size - 1, " ");
    // Step 3: the new document in one write from the start, with blanks over the old tail.
    std::string covering(bytes);
    if (size > length)
        covering.append(
            static_cast<std::size_t>(std::min<std::uint64_t>(size - length, kBlankPiece)), ' ');
    if (!reserved || !WriteAllAt(file, 0, covering) ||
        !WriteBlanksAt(file, covering.size(), size) || !platform::Sync(file))
        throw RunError(kWriteErrorMessage);
}

// The file the document is to go into: the folder that holds its entry, the entry's name there,
// and the old file with its status, or no open file where there is none yet.
struct Target {
    platform::Folder folder;
    std::string entry;
    platform::File old;
    platform::FileStatus status;
    bool isLink = false; // the name is a symbolic link, followed to `old`
};

// The old file at `entry` of `folder`, opened for writing, or no open file where there is none;
// `isLink` says whether the name is a symbolic link, followed to it.
platform::File OpenOldFile(const std::string &name, const platform::Folder &folder,
                           const std::string &entry, bool &isLink) {
    using platform::FailureKind;
    platform::Result<platform::File> found = platform::OpenEntryToWrite(folder, entry, false);
    isLink = !found && found.failure().kind == FailureKind::Link;
    if (isLink) {
        // Root follows no link at the name: one that another user planted, here or in any
        // folder a chain of links leads through, would turn root's rights against a file only
        // root may change.
        if (platform::RunsAsRoot())
            ThrowCannotCreate(name, found.failure());
        // The system decides whether the link may be followed (protected_symlinks, permissions)
        // and to what. Through a link nothing new is created.
        found = platform::OpenEntryToWrite(folder, entry, true);
        if (!found)
            ThrowCannotCreate(name, found.failure());
    } else if (!found && found.failure().kind != FailureKind::Missing) {
        ThrowCannotCreate(name, found.failure());
    }
    return std::move(*found);
}

// Step 1: the folder, and the old file in it, opened by the system's own rules. Opening the old
// file for writing, even where only a replacement will be written, is the check that the user
// may change it (a rename would replace a read-only one). No lock: a rename tears nothing, so
// no reader and no second instance ever needs to be kept out.
Target OpenTarget(const std::string &name) {
    using platform::FailureKind;
    Target target;
    platform::Result<platform::Folder> opened = platform::OpenFolderOf(name, target.entry);
    if (!opened)
        ThrowCannotCreate(name, opened.failure());
    target.folder = std::move(*opened);
    // A name without a file name part (empty, or ending in a separator) names no file.
    if (target.entry.empty())
        ThrowCannotCreate(name, platform::DecidedFailure(name.empty() ? FailureKind::Missing
                                                                      : FailureKind::Folder));
    target.old = OpenOldFile(name, target.folder, target.entry, target.isLink);
    if (!target.old.isOpen())
        return target;
    const platform::Result<platform::FileStatus> status = platform::StatusOf(target.old);
    if (!status)
        ThrowCannotCreate(name, status.failure());
    target.status = *status;
    if (target.isLink) {
        // Nothing but a plain file is written through a link: a link to a device or to a FIFO
        // is refused. The link stays; the file it names is replaced, in the folder that file
        // is in.
        if (!target.status.isRegular)
            ThrowCannotCreate(name, platform::DecidedFailure(FailureKind::Link));
        platform::Result<platform::Folder> linked = platform::FolderOf(target.old, target.entry);
        if (!linked)
            ThrowCannotCreate(name, linked.failure());
        target.folder = std::move(*linked);
    }
    return target;
}

// Whether a replacement is made at all: not for a FIFO or device named directly, which is only
// ever written through.
bool TakesReplacement(const Target &target) {
    return !target.old.isOpen() || target.status.isRegular;
}

// Step 2: the whole document written beside the old file and forced to disk, so that neither a
// reader nor a crash can ever meet a partial document.
void WriteReplacement(const platform::Replacement &replacement, std::string_view bytes) {
    if (!WriteAll(replacement.file(), bytes) || !platform::Sync(replacement.file()))
        throw RunError(kWriteErrorMessage);
}

// Step 3: the replacement given the old file's owner, group, permissions (ACL included) and
// attributes (a new file keeps what creating it directly gave); whether the owner, group and
// permissions could be given (a user may give a file neither away nor to a group they are not
// in).
bool KeepsAccess(const Target &target, const platform::Replacement &replacement) {
    if (!target.old.isOpen())
        return true;
    if (!platform::SetOwner(replacement.file(), target.status) ||
        !platform::CopyAccess(target.old, replacement.file()))
        return false;
    platform::TryCopyAttributes(target.old, replacement.file());
    return true;
}

// The choice between the two ways, from what the steps found; `replacement` is null where none
// was made. The old file is written in place, which keeps its owner, group and permissions:
// - when it is a FIFO or device named directly;
// - when its folder refuses new files: it may still hold a file the user may write, written
//   through as the program always did. Any other failure to make a replacement (a full disk)
//   would cost the old document, so it is refused, and so is a folder that takes none where
//   there is no old file or the name is a link: what looks like a plain file in a folder that
//   takes none may be a kernel setting (/sys, /proc);
// - when the replacement could not be given its owner, group or permissions: the web server
//   might lose the right to read the document. The folder takes new files here, so even through
//   a link the file is no kernel setting.
// Otherwise the replacement takes the old file's place.
bool WritesInPlace(const std::string &name, const Target &target,
                   const platform::Replacement *replacement, bool keepsAccess) {
    if (replacement == nullptr)
        return true;
    if (!replacement->isOpen()) {
        if (!target.old.isOpen() || target.isLink ||
            replacement->failure().kind != platform::FailureKind::Refused)
            ThrowCannotCreate(name, replacement->failure());
        return true;
    }
    return !keepsAccess;
}

// Writes in place as WriteInPlace does, into the old file, unless the process runs as root and
// the file has another name too, in a folder that another user may write: that user may have
// made it a hard link to a file only root may change. A replacement would only take the name;
// a write in place would go into that file.
void WriteInPlaceAt(const std::string &name, const Target &target, std::string_view bytes) {
    if (platform::RunsAsRoot() && target.status.links > 1) {
        const platform::Result<platform::FileStatus> holder = platform::StatusOf(target.folder);
        if (!holder)
            ThrowCannotCreate(name, holder.failure());
        if (holder->owner != platform::CurrentUser() || (holder->mode & 022) != 0)
            ThrowCannotCreate(name, platform::DecidedFailure(platform::FailureKind::Names));
    }
    WriteInPlace(target.old, target.status, bytes);
}

// Puts the replacement in the old file's place in one step. The folder itself is not forced to
// disk after the rename: that would double the cost of a save, and a crash before the system
// writes it back leaves the old document in place, whole, until the next run seven minutes
// later.
void PlaceReplacement(const std::string &name, Target &target, platform::Replacement &replacement) {
    if (const platform::Outcome placed = replacement.placeAs(target.entry, std::move(target.old));
        !placed)
        ThrowCannotCreate(name, placed.failure());
}

} // namespace

void ReplaceOutputFile(const std::string &name, std::string_view bytes) {
    Target target = OpenTarget(name);
    std::optional<platform::Replacement> replacement;
    bool keepsAccess = false;
    if (TakesReplacement(target)) {
        RemoveLeftovers(target.folder);
        replacement.emplace(target.folder);
        if (replacement->isOpen()) {
            WriteReplacement(*replacement, bytes);
            keepsAccess = KeepsAccess(target, *replacement);
        }
    }
    if (WritesInPlace(name, target, replacement ? &*replacement : nullptr, keepsAccess))
        WriteInPlaceAt(name, target, bytes);
    else
        PlaceReplacement(name, target, *replacement);
}

} // namespace kt517
