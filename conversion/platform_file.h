// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kt517::platform {

// The operating system's side of the file work, in one place so the rest stays portable.
// Functions report failure by returning false, -1 or a closed File with errno set; the
// callers turn that into the program's messages.

// An open file descriptor, closed when the object goes away (which also drops its locks).
class File {
  public:
    File() = default;
    explicit File(int descriptor) : descriptor_(descriptor) {}
    File(File &&other) noexcept : descriptor_(other.release()) {}
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    int release();

  private:
    int descriptor_ = -1;
};

// What the file work needs to know about an entry.
struct FileStatus {
    bool isDirectory = false;
    bool isRegular = false;
    std::uint64_t size = 0;
    unsigned mode = 0; // permission bits only (07777)
    unsigned long owner = 0;
    unsigned long group = 0;
};

// Opens the existing file `name` read-only, never waiting (a FIFO or device does not block).
File OpenToRead(const std::string &name);

// Opens the existing file `name` write-only without truncating it, never waiting.
File OpenToWrite(const std::string &name);

// Opens `name` write-only without truncating it, creating it (0666 less the umask) if missing.
File OpenToWriteOrCreate(const std::string &name);

// Creates a new file from `pattern`, whose last six characters are "XXXXXX"; they are
// replaced in `pattern` by the characters that made the name unique. Mode 0600.
File CreateTemporary(std::string &pattern);

// Takes a shared or exclusive advisory lock on the whole file without waiting; false with
// EWOULDBLOCK when another open file holds a lock that conflicts.
bool LockShared(const File &file);
bool LockExclusive(const File &file);

// The status of an open file, or of the entry `name` with symbolic links followed.
bool StatusOf(const File &file, FileStatus &status);
bool StatusOfName(const std::string &name, FileStatus &status);

// The text stored in the symbolic link `name`; false with EINVAL when `name` is not a link.
bool LinkTarget(const std::string &name, std::string &target);

// One read or write of at most `size` bytes, retried when a signal interrupts it; the byte
// count, 0 at the end of the file, or -1.
std::ptrdiff_t ReadSome(const File &file, char *buffer, std::size_t size);
std::ptrdiff_t WriteSome(const File &file, const char *bytes, std::size_t size);

// Cuts the file to length 0; forces its data to disk; sets its permission bits.
bool Truncate(const File &file);
bool Sync(const File &file);
bool SetMode(const File &file, unsigned mode);

// Gives the file the owner and group in `like` where the process may; silently leaves them
// otherwise. Clears set-user and set-group bits, so it comes before SetMode.
void TrySetOwner(const File &file, const FileStatus &like);

// The process's file-creation mask, read without leaving it changed.
unsigned CurrentUmask();

// Renames `from` over `to` in one step; removes the entry `name`.
bool Rename(const std::string &from, const std::string &to);
bool Remove(const std::string &name);

// Makes writing past the process's file-size limit fail with EFBIG instead of ending the
// process, so the run reports "Stream write error". The program calls it once at start-up.
void IgnoreFileSizeSignal();

} // namespace kt517::platform
