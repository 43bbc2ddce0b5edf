// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kt517::platform {

// The operating system's side of the file work, in one place so the rest stays portable.
// Names are opened by the system's own rules (links, permissions), never resolved by hand
// first. Where a link at the last name is followed, the kernel's rule for shared sticky
// folders is held as well, for kernels that have it off (fs.protected_symlinks): a link in a
// folder that anyone may write, with the sticky bit, is followed only when it is the folder
// owner's or the running user's, else it fails as Refused, as the kernel's own refusal does.
// That rule only ever refuses. What went wrong is returned as a value, a Failure, which the
// callers turn into the program's messages; nothing of it stays behind in the process for a
// later call to find.

// What went wrong, as far as the portable code tells failures apart.
enum class FailureKind {
    Missing, // no such file or folder
    Link,    // a symbolic link that is not followed, or one to what is not a plain file
    Folder,  // a folder where a file is meant
    Refused, // not permitted
    NoRoom,  // the disk or the user's quota is full
    Busy,    // another program holds or locks it
    Names,   // a file with other names, which is not written through one of them
    Other,
};

// A failure: its kind, and the platform's own code for it (an errno value on Linux, a system
// error code on Windows), from which FailureText makes the system's text.
struct Failure {
    FailureKind kind = FailureKind::Other;
    std::uint32_t code = 0;

    friend bool operator==(const Failure &, const Failure &) = default;
};

// The failure of kind `kind` that the portable code decides on itself (an empty name, a name
// ending in a separator, a link to what is not a plain file), with one fixed code for each
// kind: the one the system gives for such a name where it has one.
Failure DecidedFailure(FailureKind kind);

// The system's own text for `failure`, in the user's language and in the system encoding,
// whatever encoding the C library's locale has. Never throws.
std::string FailureText(const Failure &failure);

// What a call that gives nothing else returns: true when it worked, else false with its failure.
class Outcome {
  public:
    Outcome() = default;
    Outcome(Failure failure) : failure_(failure) {}

    explicit operator bool() const { return !failure_.has_value(); }
    // What went wrong; only when the call failed.
    const Failure &failure() const { return *failure_; }

  private:
    std::optional<Failure> failure_;
};

// What a call that gives a value returns: the value, or the failure instead of one; true, as an
// Outcome is, when it worked.
template <class T> class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : failure_(failure) {}

    explicit operator bool() const { return static_cast<bool>(failure_); }
    // The value; one made by default when the call failed.
    T &operator*() { return value_; }
    const T &operator*() const { return value_; }
    const T *operator->() const { return &value_; }
    // What went wrong; only when the call failed.
    const Failure &failure() const { return failure_.failure(); }

  private:
    T value_{};
    Outcome failure_;
};

// The platform file's own way into the handles below; nothing else uses it.
struct NativeAccess;

// A handle of the system's that the object owns alone: moved, never copied, and closed when
// the object goes away. File and Folder are each one of these and nothing more.
class Handle {
  public:
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    bool isOpen() const;

  protected:
    Handle() = default;
    Handle(Handle &&other) noexcept;
    Handle &operator=(Handle &&other) noexcept;
    ~Handle();

  private:
    friend struct NativeAccess;
    // The one call that differs by system; -1 is no handle on every system.
    static void close(std::intptr_t handle);
    std::intptr_t handle_ = -1;
};

// An open file, closed when the object goes away (which also drops its locks).
class File : public Handle {
  public:
    File() = default;
};

// An open folder. Entries are opened, created, renamed and removed relative to it, so that a
// name swapped in the meantime can never redirect the work to another folder.
class Folder : public Handle {
  public:
    Folder() = default;
};

// What the file work needs to know about a file or an entry.
struct FileStatus {
    bool isDirectory = false;
    bool isRegular = false;
    std::uint64_t size = 0;
    unsigned mode = 0; // permission bits only (07777)
    unsigned long owner = 0;
    unsigned long group = 0;
    std::uint64_t links = 1;   // the names it has
    std::int64_t modified = 0; // last write, in seconds since 1970
};

// --- Reading the source

// Opens the existing file `name` read-only, never waiting (a FIFO or device does not block).
// With `followLink` false a symbolic link at the name is not opened (it fails as Link); with
// it true the system follows it by its own rules and the sticky folders' (see above), and what
// it reaches is opened only when it is a plain file: anything else fails as Link, never opened.
Result<File> OpenToRead(const std::string &name, bool followLink);

// Takes a shared advisory lock on the whole file without waiting; fails as Busy when another
// open file holds an exclusive one.
Outcome LockShared(const File &file);

// The status of an open file or folder, or of the entry `name` with symbolic links followed
// (a link at the last name by the sticky folders' rule too).
Result<FileStatus> StatusOf(const File &file);
Result<FileStatus> StatusOf(const Folder &folder);
Result<FileStatus> StatusOfName(const std::string &name);

// One read or write of at most `size` bytes at the file's position, retried when a signal
// interrupts it; the byte count, 0 at the end of the file.
Result<std::size_t> ReadSome(const File &file, char *buffer, std::size_t size);
Result<std::size_t> WriteSome(const File &file, const char *bytes, std::size_t size);

// One write of at most `size` bytes at `offset` from the start of the plain file `file`, as
// WriteSome; where the file's position is afterwards is not to be relied on.
Result<std::size_t> WriteSomeAt(const File &file, std::uint64_t offset, const char *bytes,
                                std::size_t size);

// --- Writing the document

// Opens the folder part of `name` (everything up to its last separator, the current folder
// when it has none) and sets `entry` to the rest, which is empty for a name that ends in a
// separator.
Result<Folder> OpenFolderOf(const std::string &name, std::string &entry);

// Opens the existing entry `entry` of `folder` write-only at its start, without truncating it
// and never waiting. With `followLink` false a symbolic link is not opened (it fails as Link);
// with it true the system follows it by its own rules (fs.protected_symlinks, permissions)
// and the sticky folders' (see above).
Result<File> OpenEntryToWrite(const Folder &folder, const std::string &entry, bool followLink);

// The folder that holds the open file `file` and its entry name there (set in `entry`),
// asked of the system, not worked out from a link's text; fails as Missing when the entry
// found no longer names that file, or the system cannot name it.
Result<Folder> FolderOf(const File &file, std::string &entry);

// A new file that is to take an entry's place. It is made in `folder` without a name where
// the system offers that, otherwise under a name of TemporaryName's; created
// as creating the entry directly would create it (0666 less the umask, the folder's default
// ACL), and removed again unless placed. Its name never grows with the entry's name.
class Replacement {
  public:
    // isOpen() is false, and failure() says why, when the folder takes no new file.
    explicit Replacement(const Folder &folder);
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;
    ~Replacement();

    bool isOpen() const { return file_.isOpen(); }
    const Failure &failure() const { return failure_; }
    const File &file() const { return file_; }

    // Puts the file in the place of `entry` in the folder in one step, replacing what the
    // entry held (a symbolic link itself, not what it names). `replaced`, the file open there
    // now if any, is let go of first: Windows replaces no file that is held open.
    Outcome placeAs(const std::string &entry, File replaced);

  private:
    const Folder &folder_;
    File file_;
    Failure failure_;
    std::string name_; // empty while the file has no name
};

// The names a Replacement may give its file: this prefix (hidden, so a folder listing served
// to the web never shows it), then twelve lower-case letters or digits drawn at random and
// four more that follow from them. No person would choose such a name, so a file of the user's
// is never taken for a leftover of ours.
inline constexpr std::string_view kTemporaryPrefix = ".kt517-";

// The name made of the random number `random`.
std::string TemporaryName(std::uint64_t random);

// A name of TemporaryName's for a number drawn at random.
std::string RandomTemporaryName();

// As many fresh names as it takes to be sure a folder is not full of them.
inline constexpr int kTemporaryNameAttempts = 100;

// Whether `name` is one that TemporaryName makes, exactly (case counts).
bool IsTemporaryName(std::string_view name);

// Whether the plain file `file` can be written over from its start up to `end` whole, told
// before a byte of it is written: fails when `end` passes the process's file-size limit, or when
// the blocks such a write takes, for the file's holes and for what lies past its end, are more
// than the free space the process may use. Where the system does not tell, it does not fail;
// a quota is not looked at.
Outcome RoomToWrite(const File &file, std::uint64_t end);

// Forces the file's data to disk.
Outcome Sync(const File &file);

// Gives `to` the owner and group of the file described by `like`. Fails as Refused where the
// process may not: without the privilege it may give a file neither to another user nor to a
// group it is not in. Clears set-user and set-group bits, so it comes before CopyAccess.
Outcome SetOwner(const File &to, const FileStatus &like);

// Gives `to` the permissions of `from`: the mode bits and any access control list.
Outcome CopyAccess(const File &from, const File &to);

// Gives `to` the extended attributes of `from` that the process may set; silently leaves the
// others.
void TryCopyAttributes(const File &from, const File &to);

// --- Entries of a folder, for clearing away what an earlier process left

// The names in `folder`, without "." and "..".
Result<std::vector<std::string>> ListFolder(const Folder &folder);

// The status of the entry `entry` of `folder` itself (a link is not followed).
Result<FileStatus> StatusOfEntry(const Folder &folder, const std::string &entry);

// Removes the entry `entry` of `folder` (not a folder).
Outcome RemoveEntry(const Folder &folder, const std::string &entry);

// `name` as the system expands it to a full path for messages: absolute, with "." and ".."
// taken out; nothing is looked up on disk. `name` itself when it cannot be expanded.
std::string FullPath(const std::string &name);

// The user the process acts as, as FileStatus::owner gives it; the time now, as
// FileStatus::modified gives it.
unsigned long CurrentUser();
std::int64_t Now();

// Whether the process acts as root, whom no permission bits stop: a link that another user
// planted would turn its rights against files only root may touch.
bool RunsAsRoot();

// Makes writing past the process's file-size limit fail instead of ending the process, so the
// run reports "Stream write error". The program calls it once at start-up.
void IgnoreFileSizeSignal();

} // namespace kt517::platform
