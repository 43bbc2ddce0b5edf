// SPDX-License-Identifier: MIT
#include "platform_file.h"

#include "system_encoding.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iconv.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kt517::platform {

struct NativeAccess {
    static int descriptor(const Handle &handle) { return static_cast<int>(handle.handle_); }
    template <class Owner> static Owner owner(int descriptor) {
        Owner owner;
        owner.handle_ = descriptor;
        return owner;
    }
};

void Handle::close(std::intptr_t handle) {
    if (handle >= 0)
        ::close(static_cast<int>(handle));
}

namespace {

int Descriptor(const Handle &handle) {
    return NativeAccess::descriptor(handle);
}

FailureKind KindOf(int error) {
    switch (error) {
    case ENOENT:
        return FailureKind::Missing;
    case ELOOP:
        return FailureKind::Link;
    case EISDIR:
        return FailureKind::Folder;
    case EACCES:
    case EPERM:
        return FailureKind::Refused;
    case ENOSPC:
    case EDQUOT:
        return FailureKind::NoRoom;
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
        return FailureKind::Busy;
    case EMLINK:
        return FailureKind::Names;
    default:
        return FailureKind::Other;
    }
}

Failure FailureOf(int error) {
    return {KindOf(error), static_cast<std::uint32_t>(error)};
}

// The failure of the call that just failed.
Failure LastFailure() {
    return FailureOf(errno);
}

Outcome Checked(int result) {
    if (result != 0)
        return LastFailure();
    return {};
}

FileStatus StatusFrom(const struct stat &info) {
    FileStatus status;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.isRegular = S_ISREG(info.st_mode);
    status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    status.mode = info.st_mode & 07777;
    status.owner = info.st_uid;
    status.group = info.st_gid;
    status.links = info.st_nlink;
    status.modified = info.st_mtime;
    return status;
}

// The call, made again for as long as a signal interrupts it.
template <class Call> auto RetriedOnSignal(Call call) {
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// The status of an open file or folder alike.
Result<FileStatus> StatusOfHandle(const Handle &handle) {
    struct stat info {};
    if (::fstat(Descriptor(handle), &info) != 0)
        return LastFailure();
    return StatusFrom(info);
}

// A folder opened only to work in it: that takes no right to read it, only to reach it.
int OpenFolderDescriptor(const std::string &name) {
    return ::open(name.empty() ? "." : name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The file's own name in /proc, through which the system reaches an open file.
std::string ProcName(const File &file) {
    return "/proc/self/fd/" + std::to_string(Descriptor(file));
}

// How the entry `entry` of `folder` is opened where a link at it is to be followed, by the
// kernel's rule for shared sticky folders (fs.protected_symlinks), held here as well for kernels
// that have it off: in a folder anyone may write, with the sticky bit, a link is followed only
// when it is the folder owner's or the running user's, else it fails as the kernel fails it.
// The rule only refuses, and it judges that last name alone, through the folder's own
// descriptor: links further along stay the system's to judge. No other user can swap a link of
// either of them in such a folder, so the link then followed is the one looked at; where no
// link was seen, none is followed (O_NOFOLLOW), lest another user plant one in between.
Result<int> FollowFlag(const Folder &folder, const std::string &entry) {
    struct stat link {};
    if (::fstatat(Descriptor(folder), entry.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode))
        return O_NOFOLLOW;
    struct stat holder {};
    if (::fstat(Descriptor(folder), &holder) != 0)
        return LastFailure();
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    if ((holder.st_mode & kShared) != kShared || link.st_uid == holder.st_uid ||
        link.st_uid == ::geteuid())
        return 0;
    return FailureOf(EACCES);
}

// The folder of `name`, as OpenFolderOf opens it, and in `follow` how its last name is opened
// to follow a link there (see FollowFlag).
Result<Folder> FolderToFollowIn(const std::string &name, std::string &entry, int &follow) {
    Result<Folder> folder = OpenFolderOf(name, entry);
    if (!folder)
        return folder;
    const Result<int> flag = FollowFlag(*folder, entry);
    if (!flag)
        return flag.failure();
    follow = *flag;
    return folder;
}

// The byte count a read or a write gave, or its failure.
Result<std::size_t> CountOf(ssize_t count) {
    if (count < 0)
        return LastFailure();
    return static_cast<std::size_t>(count);
}

Result<File> FileOf(int descriptor) {
    if (descriptor < 0)
        return LastFailure();
    return NativeAccess::owner<File>(descriptor);
}

Result<Folder> FolderFrom(int descriptor) {
    if (descriptor < 0)
        return LastFailure();
    return NativeAccess::owner<Folder>(descriptor);
}

} // namespace

Failure DecidedFailure(FailureKind kind) {
    switch (kind) {
    case FailureKind::Missing:
        return FailureOf(ENOENT);
    case FailureKind::Link:
        return FailureOf(ELOOP);
    case FailureKind::Folder:
        return FailureOf(EISDIR);
    case FailureKind::Refused:
        return FailureOf(EACCES);
    case FailureKind::NoRoom:
        return FailureOf(ENOSPC);
    case FailureKind::Busy:
        return FailureOf(EWOULDBLOCK);
    case FailureKind::Names:
        return FailureOf(EMLINK);
    case FailureKind::Other:
        break;
    }
    return FailureOf(EIO);
}

std::string FailureText(const Failure &failure) {
    // The C library gives its texts, translated, in the characters of its locale's LC_CTYPE,
    // which under a Latin-1 locale are not the system encoding; converted from those.
    const std::string text = std::strerror(static_cast<int>(failure.code));
    const iconv_t converter = ::iconv_open("UTF-8", ::nl_langinfo(CODESET));
    if (converter == reinterpret_cast<iconv_t>(-1))
        return Utf8FromSystemText(text);
    std::string utf8(text.size() * 4, '\0');
    char *in = const_cast<char *>(text.data());
    std::size_t inLeft = text.size();
    char *out = utf8.data();
    std::size_t outLeft = utf8.size();
    const std::size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    ::iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1))
        return Utf8FromSystemText(text);
    utf8.resize(utf8.size() - outLeft);
    return Utf8FromSystemText(utf8);
}

Result<File> OpenToRead(const std::string &name, bool followLink) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!followLink)
        return FileOf(RetriedOnSignal([&] { return ::open(name.c_str(), kFlags | O_NOFOLLOW); }));
    // What the link reaches is first only looked at: opening a device or a FIFO can itself
    // act on it. A plain file is then opened through the very file found, not the name again.
    std::string entry;
    int follow = 0;
    const Result<Folder> folder = FolderToFollowIn(name, entry, follow);
    if (!folder)
        return folder.failure();
    const Result<File> reached = FileOf(
        entry.empty() ? ::open(name.c_str(), O_PATH | O_CLOEXEC)
                      : ::openat(Descriptor(*folder), entry.c_str(), O_PATH | O_CLOEXEC | follow));
    if (!reached)
        return reached.failure();
    const Result<FileStatus> status = StatusOf(*reached);
    if (!status)
        return status.failure();
    if (!status->isRegular)
        return DecidedFailure(FailureKind::Link);
    return FileOf(RetriedOnSignal([&] { return ::open(ProcName(*reached).c_str(), kFlags); }));
}

Outcome LockShared(const File &file) {
    return Checked(::flock(Descriptor(file), LOCK_SH | LOCK_NB));
}

Result<FileStatus> StatusOf(const File &file) {
    return StatusOfHandle(file);
}

Result<FileStatus> StatusOf(const Folder &folder) {
    return StatusOfHandle(folder);
}

Result<FileStatus> StatusOfName(const std::string &name) {
    std::string entry;
    int follow = 0;
    const Result<Folder> folder = FolderToFollowIn(name, entry, follow);
    if (!folder)
        return folder.failure();
    struct stat info {};
    if ((entry.empty() ? ::stat(name.c_str(), &info)
                       : ::fstatat(Descriptor(*folder), entry.c_str(), &info,
                                   follow == 0 ? 0 : AT_SYMLINK_NOFOLLOW)) != 0)
        return LastFailure();
    return StatusFrom(info);
}

Result<std::size_t> ReadSome(const File &file, char *buffer, std::size_t size) {
    return CountOf(RetriedOnSignal([&] { return ::read(Descriptor(file), buffer, size); }));
}

Result<std::size_t> WriteSome(const File &file, const char *bytes, std::size_t size) {
    return CountOf(RetriedOnSignal([&] { return ::write(Descriptor(file), bytes, size); }));
}

Result<std::size_t> WriteSomeAt(const File &file, std::uint64_t offset, const char *bytes,
                                std::size_t size) {
    return CountOf(RetriedOnSignal(
        [&] { return ::pwrite(Descriptor(file), bytes, size, static_cast<off_t>(offset)); }));
}

Result<Folder> OpenFolderOf(const std::string &name, std::string &entry) {
    const std::size_t separator = name.rfind('/');
    if (separator == std::string::npos) {
        entry = name;
        return FolderFrom(OpenFolderDescriptor(""));
    }
    entry = name.substr(separator + 1);
    // "/x" lives in the root folder, whose name is the separator itself.
    return FolderFrom(OpenFolderDescriptor(name.substr(0, separator + 1)));
}

Result<File> OpenEntryToWrite(const Folder &folder, const std::string &entry, bool followLink) {
    int follow = O_NOFOLLOW;
    if (followLink) {
        const Result<int> flag = FollowFlag(folder, entry);
        if (!flag)
            return flag.failure();
        follow = *flag;
    }
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | follow;
    return FileOf(
        RetriedOnSignal([&] { return ::openat(Descriptor(folder), entry.c_str(), flags); }));
}

Result<Folder> FolderOf(const File &file, std::string &entry) {
    // The kernel keeps the path it opened the file by; read back, it names the file's folder.
    std::string path(4096, '\0');
    const ssize_t length = ::readlink(ProcName(file).c_str(), path.data(), path.size());
    if (length < 0)
        return LastFailure();
    if (length == 0 || static_cast<std::size_t>(length) >= path.size() || path[0] != '/')
        return FailureOf(ENOENT); // somewhere this process cannot name
    path.resize(static_cast<std::size_t>(length));
    Result<Folder> folder = OpenFolderOf(path, entry);
    if (!folder)
        return folder;
    // Whatever came of the path since, the folder only counts if it holds this very file.
    struct stat opened {};
    struct stat found {};
    if (::fstat(Descriptor(file), &opened) != 0 ||
        ::fstatat(Descriptor(*folder), entry.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0)
        return LastFailure();
    if (opened.st_dev != found.st_dev || opened.st_ino != found.st_ino)
        return FailureOf(ENOENT);
    return folder;
}

Replacement::Replacement(const Folder &folder) : folder_(folder) {
    const int directory = Descriptor(folder);
    // A file without a name cannot be left behind by a process that ends halfway. It gets its
    // name through /proc; without that, only a privileged process could give it one.
    static const bool canNameLater = ::access("/proc/self/fd", X_OK) == 0;
    int descriptor = -1;
    int error = EOPNOTSUPP;
    if (canNameLater) {
        descriptor = ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        error = errno;
    }
    if (descriptor < 0 && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) {
        // The file system has no such files: one with a fresh name of our own instead.
        for (int attempt = 0; attempt < kTemporaryNameAttempts && descriptor < 0; ++attempt) {
            name_ = RandomTemporaryName();
            descriptor = ::openat(directory, name_.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            error = errno;
            if (descriptor < 0 && error != EEXIST)
                break;
        }
        if (descriptor < 0)
            name_.clear();
    }
    if (descriptor < 0)
        failure_ = FailureOf(error);
    file_ = NativeAccess::owner<File>(descriptor);
}

Replacement::~Replacement() {
    if (!name_.empty())
        ::unlinkat(Descriptor(folder_), name_.c_str(), 0);
}

Outcome Replacement::placeAs(const std::string &entry, File replaced) {
    replaced = File();
    const int directory = Descriptor(folder_);
    // A rename needs a name to move; the nameless file gets one for the moment in between.
    for (int attempt = 0; attempt < kTemporaryNameAttempts && name_.empty(); ++attempt) {
        const std::string name = RandomTemporaryName();
        int linked = ::linkat(Descriptor(file_), "", directory, name.c_str(), AT_EMPTY_PATH);
        // Linking a file by its descriptor takes a privilege; its /proc name does not.
        if (linked != 0 && (errno == ENOENT || errno == EPERM))
            linked = ::linkat(AT_FDCWD, ProcName(file_).c_str(), directory, name.c_str(),
                              AT_SYMLINK_FOLLOW);
        if (linked == 0)
            name_ = name;
        else if (errno != EEXIST)
            return LastFailure();
    }
    if (name_.empty())
        return FailureOf(EEXIST);
    if (::renameat(directory, name_.c_str(), directory, entry.c_str()) != 0)
        return LastFailure();
    name_.clear();
    return {};
}

Outcome RoomToWrite(const File &file, std::uint64_t end) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        end > limit.rlim_cur)
        return FailureOf(EFBIG);
    struct stat info {};
    struct statvfs space {};
    // A file system that counts no blocks (ramfs, a tmpfs without a size) tells nothing.
    if (::fstat(Descriptor(file), &info) != 0 || ::fstatvfs(Descriptor(file), &space) != 0 ||
        space.f_blocks == 0 || space.f_frsize == 0)
        return {};
    // The blocks up to the end, less those the file has; the free space an unprivileged user
    // may take, since the blocks kept for root serve only a process with the capability.
    const std::uint64_t block = space.f_frsize;
    const std::uint64_t needed = (end + block - 1) / block * block;
    const std::uint64_t allocated = static_cast<std::uint64_t>(info.st_blocks) * 512;
    if (needed > allocated &&
        (needed - allocated) / block > static_cast<std::uint64_t>(space.f_bavail))
        return FailureOf(ENOSPC);
    return {};
}

Outcome Sync(const File &file) {
    return Checked(::fsync(Descriptor(file)));
}

Outcome SetOwner(const File &to, const FileStatus &like) {
    return Checked(
        ::fchown(Descriptor(to), static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group)));
}

Outcome CopyAccess(const File &from, const File &to) {
    // The library copies the mode bits too, and the ACL where the file has one.
    return Checked(::perm_copy_fd("", Descriptor(from), "", Descriptor(to), nullptr));
}

void TryCopyAttributes(const File &from, const File &to) {
    // Without a check of our own, the library skips what /etc/xattr.conf says not to copy,
    // the ACL among them, which CopyAccess has copied already.
    (void)::attr_copy_fd("", Descriptor(from), "", Descriptor(to), nullptr, nullptr);
}

Result<std::vector<std::string>> ListFolder(const Folder &folder) {
    // The listing reads through a descriptor of its own, so the folder's stays where it is.
    const int descriptor = ::openat(Descriptor(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return LastFailure();
    DIR *listing = ::fdopendir(descriptor);
    if (listing == nullptr) {
        const Failure failure = LastFailure();
        ::close(descriptor);
        return failure;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent *found = ::readdir(listing)) {
        const std::string_view name = found->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0)
        return FailureOf(error);
    return names;
}

Result<FileStatus> StatusOfEntry(const Folder &folder, const std::string &entry) {
    struct stat info {};
    if (::fstatat(Descriptor(folder), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return LastFailure();
    return StatusFrom(info);
}

Outcome RemoveEntry(const Folder &folder, const std::string &entry) {
    return Checked(::unlinkat(Descriptor(folder), entry.c_str(), 0));
}

unsigned long CurrentUser() {
    return ::geteuid();
}

bool RunsAsRoot() {
    return ::geteuid() == 0;
}

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string FullPath(const std::string &name) {
    std::error_code ignored;
    // An empty name still deserves a path the user can recognise: the current directory.
    auto absolute = std::filesystem::absolute(std::filesystem::path(name), ignored);
    if (absolute.empty())
        return name;
    return absolute.lexically_normal().string();
}

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace kt517::platform
