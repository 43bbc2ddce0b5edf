// SPDX-License-Identifier: MIT
#include "platform_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kt517::platform {

namespace {

// Wraps POSIX file calls around File, which owns one descriptor and closes it when destroyed. The
// open functions and CreateTemporary return a File holding -1 on failure, and the bool functions
// return false, with the cause left in errno for the caller to read before its next call. Locks,
// reads, writes and syncs go through the descriptor, while Rename and Remove take names.
void FillStatus(const struct stat &info, FileStatus &status) {
    status.isDirectory = S_ISDIR(info.st_mode);
    status.isRegular = S_ISREG(info.st_mode);
    status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    status.mode = info.st_mode & 07777;
    status.owner = info.st_uid;
    status.group = info.st_gid;
}

File OpenWith(const std::string &name, int flags) {
    int descriptor;
    // A signal can interrupt the open, so EINTR retries. The 0666 matters only with O_CREAT and is
    // cut by the umask: 022 gives 0644.
    do
        descriptor = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    return File(descriptor);
}

} // namespace

File &File::operator=(File &&other) noexcept {
    if (this != &other) {
        // `old` takes the previous descriptor and closes it at the end of this block.
        File old(std::exchange(descriptor_, other.release()));
    }
    return *this;
}

File::~File() {
    if (descriptor_ >= 0) {
        const int saved = errno;
        ::close(descriptor_);
        // A close on the way out of a failure must not overwrite the error being reported.
        errno = saved;
    }
}

int File::release() {
    return std::exchange(descriptor_, -1);
}

File OpenToRead(const std::string &name) {
    // With O_NONBLOCK, opening a FIFO that has no writer returns at once instead of hanging.
    return OpenWith(name, O_RDONLY | O_NONBLOCK);
}

File OpenToWrite(const std::string &name) {
    return OpenWith(name, O_WRONLY | O_NONBLOCK);
}

File OpenToWriteOrCreate(const std::string &name) {
    // Without O_TRUNC an existing file keeps its contents until Truncate is called, so a lock can
    // be taken first.
    return OpenWith(name, O_WRONLY | O_NONBLOCK | O_CREAT);
}

File CreateTemporary(std::string &pattern) {
    // `pattern` must end in XXXXXX; the call overwrites those characters with the name it chose.
    return File(::mkostemp(pattern.data(), O_CLOEXEC));
}

bool LockShared(const File &file) {
    // LOCK_NB makes a conflicting lock fail at once with EWOULDBLOCK.
    return ::flock(file.descriptor(), LOCK_SH | LOCK_NB) == 0;
}

bool LockExclusive(const File &file) {
    return ::flock(file.descriptor(), LOCK_EX | LOCK_NB) == 0;
}

bool StatusOf(const File &file, FileStatus &status) {
    struct stat info {};
    if (::fstat(file.descriptor(), &info) != 0)
        return false;
    FillStatus(info, status);
    return true;
}

bool StatusOfName(const std::string &name, FileStatus &status) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0)
        return false;
    FillStatus(info, status);
    return true;
}

bool LinkTarget(const std::string &name, std::string &target) {
    // A link's text has no size limit worth trusting; grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(name.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        // readlink cuts long text silently, so a full buffer may be incomplete: a length of 256
        // retries with 512.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::ptrdiff_t ReadSome(const File &file, char *buffer, std::size_t size) {
    ssize_t count;
    do
        count = ::read(file.descriptor(), buffer, size);
    while (count < 0 && errno == EINTR);
    return count;
}

// May write fewer bytes than asked, so the caller must continue from the returned count.
std::ptrdiff_t WriteSome(const File &file, const char *bytes, std::size_t size) {
    ssize_t count;
    do
        count = ::write(file.descriptor(), bytes, size);
    while (count < 0 && errno == EINTR);
    return count;
}

bool Truncate(const File &file) {
    // The file offset stays where it was; only the length changes.
    return ::ftruncate(file.descriptor(), 0) == 0;
}

bool Sync(const File &file) {
    return ::fsync(file.descriptor()) == 0;
}

bool SetMode(const File &file, unsigned mode) {
    return ::fchmod(file.descriptor(), static_cast<mode_t>(mode)) == 0;
}

void TrySetOwner(const File &file, const FileStatus &like) {
    const int saved = errno;
    if (::fchown(file.descriptor(), static_cast<uid_t>(like.owner),
                 static_cast<gid_t>(like.group)) != 0)
        // Not allowed to give the file away: at least keep its group where we belong to it.
        (void)!::fchown(file.descriptor(), static_cast<uid_t>(-1), static_cast<gid_t>(like.group));
    errno = saved;
}

unsigned CurrentUmask() {
    // There is no call that only reads the mask; set it and put it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool Rename(const std::string &from, const std::string &to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool Remove(const std::string &name) {
    return ::unlink(name.c_str()) == 0;
}

void IgnoreFileSizeSignal() {
    // A write past the size limit then fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace kt517::platform
