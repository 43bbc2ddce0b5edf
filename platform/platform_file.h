// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kt517::platform {

// The operating system's side of the file work, in one place so the rest stays portable.
// Names are opened by the system's own rules (links, permissions), never resolved by hand
// first. Functions report failure by returning false, -1 or a closed handle with the system's
// error code in errno; the callers turn that into the program's messages.

// The platform file's own way into the handles below; nothing else uses it.
struct NativeAccess;

// An open file, closed when the object goes away (which also drops its locks).
class File {
  public:
    File() = default;
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    bool isOpen() const;

  private:
    friend struct NativeAccess;
    std::intptr_t handle_ = -1;
};

// An open folder. Entries are opened, created, renamed and removed relative to it, so that a
// name swapped in the meantime can never redirect the work to another folder.
class Folder {
  public:
    Folder() = default;
    Folder(Folder &&other) noexcept;
    Folder &operator=(Folder &&other) noexcept;
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    ~Folder();

    bool isOpen() const;

  private:
    friend struct NativeAccess;
    std::intptr_t handle_ = -1;
};

// What the file work needs to know about a file or an entry.
struct FileStatus {
    bool isDirectory = false;
    bool isRegular = false;
    std::uint64_t size = 0;
    unsigned mode = 0; // permission bits only (07777)
    unsigned long owner = 0;
    unsigned long group = 0;
    std::int64_t modified = 0; // last write, in seconds since 1970
};

// --- Reading the source

// Opens the existing file `name` read-only, never waiting (a FIFO or device does not block).
File OpenToRead(const std::string &name);

// Takes a shared advisory lock on the whole file without waiting; false with EWOULDBLOCK when
// another open file holds an exclusive one.
bool LockShared(const File &file);

// The status of an open file, or of the entry `name` with symbolic links followed.
bool StatusOf(const File &file, FileStatus &status);
bool StatusOfName(const std::string &name, FileStatus &status);

// One read or write of at most `size` bytes at the file's position, retried when a signal
// interrupts it; the byte count, 0 at the end of the file, or -1.
std::ptrdiff_t ReadSome(const File &file, char *buffer, std::size_t size);
std::ptrdiff_t WriteSome(const File &file, const char *bytes, std::size_t size);

// --- Writing the document

// Opens the folder part of `name` (everything up to its last separator, the current folder
// when it has none) and sets `entry` to the rest, which is empty for a name that ends in a
// separator. Closed, with errno set, when the folder cannot be opened.
Folder OpenFolderOf(const std::string &name, std::string &entry);

// Opens the existing entry `entry` of `folder` write-only at its start, without truncating it
// and never waiting. With `followLink` false a symbolic link is not opened (ELOOP); with it
// true the system follows it by its own rules (fs.protected_symlinks, permissions).
File OpenEntryToWrite(const Folder &folder, const std::string &entry, bool followLink);

// The folder that holds the open file `file` and its entry name there (set in `entry`),
// asked of the system, not worked out from a link's text; closed with errno set when the
// system cannot tell, and with ENOENT when the entry found no longer names that file.
Folder FolderOf(const File &file, std::string &entry);

// A new file that is to take an entry's place. It is made in `folder` without a name where
// the system offers that, otherwise under kTemporaryPrefix and six letters or digits; created
// as creating the entry directly would create it (0666 less the umask, the folder's default
// ACL), and removed again unless placed. Its name never grows with the entry's name.
class Replacement {
  public:
    // isOpen() is false, with errno set, when the folder takes no new file.
    explicit Replacement(const Folder &folder);
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;
    ~Replacement();

    bool isOpen() const { return file_.isOpen(); }
    const File &file() const { return file_; }

    // Puts the file in the place of `entry` in the folder in one step, replacing what the
    // entry held (a symbolic link itself, not what it names); false with errno set.
    bool placeAs(const std::string &entry);

  private:
    const Folder &folder_;
    File file_;
    std::string name_; // empty while the file has no name
};

// The names a Replacement may give its file: this prefix (hidden, so a folder listing served
// to the web never shows it) and six letters or digits.
inline constexpr std::string_view kTemporaryPrefix = ".kt517-";
inline constexpr std::size_t kTemporaryRandomLength = 6;

// Cuts the file to `length` bytes; forces its data to disk.
bool CutTo(const File &file, std::uint64_t length);
bool Sync(const File &file);

// Gives `to` the owner and group of the file described by `like` where the process may;
// silently leaves them otherwise. Clears set-user and set-group bits, so it comes before
// CopyAccess.
void TrySetOwner(const File &to, const FileStatus &like);

// Gives `to` the permissions of `from`: the mode bits and any access control list. False with
// errno set when the system refuses.
bool CopyAccess(const File &from, const File &to);

// Gives `to` the extended attributes of `from` that the process may set; silently leaves the
// others.
void TryCopyAttributes(const File &from, const File &to);

// --- Entries of a folder, for clearing away what an earlier process left

// The names in `folder`, without "." and "..". False with errno set when it cannot be read.
bool ListFolder(const Folder &folder, std::vector<std::string> &names);

// The status of the entry `entry` of `folder` itself (a link is not followed).
bool StatusOfEntry(const Folder &folder, const std::string &entry, FileStatus &status);

// Removes the entry `entry` of `folder` (not a folder).
bool RemoveEntry(const Folder &folder, const std::string &entry);

// `name` as the system expands it to a full path for messages: absolute, with "." and ".."
// taken out; nothing is looked up on disk. `name` itself when it cannot be expanded.
std::string FullPath(const std::string &name);

// The user the process acts as, as FileStatus::owner gives it; the time now, as
// FileStatus::modified gives it.
unsigned long CurrentUser();
std::int64_t Now();

// Makes writing past the process's file-size limit fail with EFBIG instead of ending the
// process, so the run reports "Stream write error". The program calls it once at start-up.
void IgnoreFileSizeSignal();

} // namespace kt517::platform
