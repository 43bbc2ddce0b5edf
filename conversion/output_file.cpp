// SPDX-License-Identifier: MIT
#include "output_file.h"

#include "platform_file.h"
#include "run_error.h"

#include <cerrno>
#include <filesystem>
#include <utility>

namespace kt517 {

namespace {

constexpr const char *kWriteErrorMessage = "Stream write error";

// As many links as the system itself follows before it calls the chain a loop.
constexpr int kMaxLinkHops = 40;

// The file that `name` finally names: each symbolic link on the way is followed, a relative
// link text taken from the link's own folder. Replacing that file keeps the links intact.
std::string LinkedFile(const std::string &name) {
    std::filesystem::path current(name);
    std::string text;
    for (int hops = 0; platform::LinkTarget(current.string(), text); ++hops) {
        if (hops == kMaxLinkHops)
            ThrowCannotCreate(name, ELOOP);
        const std::filesystem::path next(text);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current.string();
}

bool WriteAll(const platform::File &file, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::ptrdiff_t count = platform::WriteSome(file, bytes.data(), bytes.size());
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// A new file beside the target that disappears again unless it has been renamed over it.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string &target) {
        std::filesystem::path path(target);
        // Hidden, so that a folder listing served to the web never shows it.
        const std::string hidden = "." + path.filename().string() + ".XXXXXX";
        name_ = path.replace_filename(hidden).string();
        file_ = platform::CreateTemporary(name_);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile() {
        if (file_.isOpen()) {
            file_ = platform::File();
            const int saved = errno;
            platform::Remove(name_);
            errno = saved;
        }
    }

    bool isOpen() const { return file_.isOpen(); }
    const platform::File &file() const { return file_; }

    // Puts the written file in the target's place; false with errno set when that fails.
    bool renameOver(const std::string &target) {
        if (!platform::Rename(name_, target))
            return false;
        file_ = platform::File();
        return true;
    }

  private:
    std::string name_;
    platform::File file_;
};

// The old way: cut the target (or a new file) to nothing and write through it. Used where
// the folder takes no new entries, and for targets that are not plain files (a device or
// FIFO must not be replaced by a file). `file` is the target when already open and locked.
void WriteInPlace(const std::string &name, const std::string &target, platform::File file,
                  std::string_view bytes) {
    if (!file.isOpen()) {
        file = platform::OpenToWriteOrCreate(target);
        if (!file.isOpen() || !platform::LockExclusive(file))
            ThrowCannotCreate(name, errno);
    }
    platform::FileStatus status;
    if (!platform::StatusOf(file, status))
        ThrowCannotCreate(name, errno);
    if (status.isRegular && !platform::Truncate(file))
        ThrowCannotCreate(name, errno);
    if (!WriteAll(file, bytes) || (status.isRegular && !platform::Sync(file)))
        throw RunError(kWriteErrorMessage);
}

} // namespace

void ReplaceOutputFile(const std::string &name, std::string_view bytes) {
    const std::string target = LinkedFile(name);

    // Step 1: open the old file for writing, though nothing is written through it: the open
    // is the check that the user may change this file (a rename would replace a read-only
    // one), and the lock keeps other cooperating writers out until the new one is in place.
    platform::File old = platform::OpenToWrite(target);
    if (!old.isOpen() && errno != ENOENT)
        ThrowCannotCreate(name, errno);
    platform::FileStatus status;
    if (old.isOpen()) {
        if (!platform::LockExclusive(old) || !platform::StatusOf(old, status))
            ThrowCannotCreate(name, errno);
        if (!status.isRegular) {
            WriteInPlace(name, target, std::move(old), bytes);
            return;
        }
    }

    // Step 2: write the whole document beside it and force it to disk, so that neither a
    // reader nor a crash can ever meet a partial document.
    // A name without a file name part (empty, or ending in a separator) names nothing to
    // replace; the in-place open lets the system say what is wrong with it.
    if (std::filesystem::path(target).filename().empty()) {
        WriteInPlace(name, target, std::move(old), bytes);
        return;
    }
    TemporaryFile temporary(target);
    if (!temporary.isOpen()) {
        // A folder that takes no new entries may still hold a file the user may write; write
        // through it as the program always did. Any other failure (a full disk) would cost
        // the old document, so it is refused.
        if (errno != EACCES && errno != EPERM)
            ThrowCannotCreate(name, errno);
        WriteInPlace(name, target, std::move(old), bytes);
        return;
    }
    if (!WriteAll(temporary.file(), bytes) || !platform::Sync(temporary.file()))
        throw RunError(kWriteErrorMessage);

    // Step 3: give it the old file's owner and permissions (a new file gets what creating
    // it directly would have given) and put it in the old one's place in one step.
    if (old.isOpen())
        platform::TrySetOwner(temporary.file(), status);
    const unsigned mode = old.isOpen() ? status.mode : 0666 & ~platform::CurrentUmask();
    // The folder itself is not forced to disk after the rename: that would double the cost of
    // a save, and a crash before the system writes it back leaves the old document in place,
    // whole, until the next run seven minutes later.
    if (!platform::SetMode(temporary.file(), mode) || !temporary.renameOver(target))
        ThrowCannotCreate(name, errno);
}

} // namespace kt517
