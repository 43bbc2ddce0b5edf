// SPDX-License-Identifier: MIT
#include "source_file.h"

#include "file_error.h"
#include "platform_file.h"
#include "run_error.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace kt517 {

namespace {

constexpr const char *kCapacityMessage = "Text exceeds memo capacity";
constexpr const char *kReadErrorMessage = "Stream read error";

// Reads in pieces so that a file that grows while we read it, or one whose size the system
// does not tell (a FIFO, a device), still costs no more than one byte past the capacity.
constexpr std::size_t kPieceSize = 64 * 1024;

bool EndsInSeparator(const std::string &name) {
    return name.back() == '/' || name.back() == std::filesystem::path::preferred_separator;
}

// Up to `limit` bytes of `file`, fewer when it ends first.
std::string ReadAtMost(const platform::File &file, std::size_t limit, std::size_t expected) {
    std::string bytes;
    // Room for one byte past the size the system told: a file that kept its size is then
    // read into a buffer that never moves, and its end is seen without growing it.
    bytes.reserve(std::min(expected, limit - 1) + 1);
    while (bytes.size() < limit) {
        const std::size_t used = bytes.size();
        const std::size_t room = used < bytes.capacity() ? bytes.capacity() - used : kPieceSize;
        bytes.resize(used + std::min(room, limit - used));
        const platform::Result<std::size_t> count =
            platform::ReadSome(file, bytes.data() + used, bytes.size() - used);
        if (!count)
            throw RunError(kReadErrorMessage);
        bytes.resize(used + *count);
        if (*count == 0)
            break;
    }
    return bytes;
}

} // namespace

bool SourceExists(const std::string &name) {
    if (name.empty() || EndsInSeparator(name))
        return false;
    const platform::Result<platform::FileStatus> status = platform::StatusOfName(name);
    return status && !status->isDirectory;
}

std::string LoadSourceFile(const std::string &name, std::size_t capacity) {
    // A link at the page's name is followed to a plain file only, and never by root: a link
    // another user planted, here or in any folder a chain of links leads through, would
    // publish a line of a file only root may read.
    platform::Result<platform::File> opened = platform::OpenToRead(name, false);
    if (!opened && opened.failure().kind == platform::FailureKind::Link && !platform::RunsAsRoot())
        opened = platform::OpenToRead(name, true);
    if (!opened)
        ThrowCannotOpen(name, opened.failure());
    const platform::File &file = *opened;
    // The page's writer locks it exclusively while rewriting it; sharing the lock keeps us
    // from reading half a page without keeping other readers out. Closing the file on
    // return drops it, so the writer never waits longer than one read.
    if (const platform::Outcome locked = platform::LockShared(file); !locked)
        ThrowCannotOpen(name, locked.failure());

    const platform::Result<platform::FileStatus> status = platform::StatusOf(file);
    if (!status)
        throw RunError(kReadErrorMessage);
    if (status->isRegular && status->size > capacity)
        throw RunError(kCapacityMessage);

    // One byte past the capacity is enough to know the text does not fit.
    const std::size_t limit =
        capacity < std::numeric_limits<std::size_t>::max() ? capacity + 1 : capacity;
    std::string bytes = ReadAtMost(file, limit, static_cast<std::size_t>(status->size));
    if (bytes.size() > capacity)
        throw RunError(kCapacityMessage);
    return bytes;
}

} // namespace kt517
