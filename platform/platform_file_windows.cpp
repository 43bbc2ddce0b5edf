// SPDX-License-Identifier: MIT
// The file work on Windows. Files and folders hold the system's HANDLEs. Names are single-byte
// text in the ANSI code page, as the program holds them; inside a folder the work goes by the
// folder's own full name as the system reports it for the open handle, which it holds without
// sharing deletion, so the folder cannot be renamed or removed under us.
// A failure carries the system's own error code, and its kind the nearest the portable code
// tells apart.
#include "platform_file.h"

#include "ansi_text_windows.h"
#include "system_encoding.h"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

namespace kt517::platform {

namespace {

// A web server or a virus scanner that has the document open holds up its replacement for a
// moment; this long is still nothing to a run every seven minutes.
constexpr int kBusyRetries = 20;
constexpr auto kBusyPause = std::chrono::milliseconds(50);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The attributes a replaced document passes to its successor.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

FailureKind KindOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return FailureKind::Missing;
    case ERROR_CANT_RESOLVE_FILENAME:
        return FailureKind::Link;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return FailureKind::Refused;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FailureKind::NoRoom;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return FailureKind::Busy;
    case ERROR_TOO_MANY_LINKS:
        return FailureKind::Names;
    default:
        return FailureKind::Other;
    }
}

Failure FailureOf(DWORD error) {
    return {KindOf(error), error};
}

// The failure of the call that just failed.
Failure LastFailure() {
    return FailureOf(GetLastError());
}

bool IsBusy(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

std::wstring Wide(std::string_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

// The name the system knows the open `handle` by, in the "\\?\" form that takes any length.
std::wstring FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

std::int64_t UnixSeconds(const FILETIME &time) {
    // FILETIME counts 100 ns steps from 1601.
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
}

void FillStatus(DWORD attributes, std::uint64_t size, const FILETIME &written, bool onDisk,
                FileStatus &status) {
    status.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.isRegular = !status.isDirectory && onDisk;
    status.size = size;
    status.mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    // Owners are security identifiers here; every file counts as the process's own.
    status.owner = 0;
    status.group = 0;
    status.modified = UnixSeconds(written);
}

} // namespace

struct NativeAccess {
    static HANDLE handle(const Handle &owner) { return reinterpret_cast<HANDLE>(owner.handle_); }
    template <class Owner> static Owner owner(HANDLE handle) {
        Owner owner;
        owner.handle_ = reinterpret_cast<std::intptr_t>(handle);
        return owner;
    }
};

// INVALID_HANDLE_VALUE is the -1 that stands for no handle.
void Handle::close(std::intptr_t handle) {
    if (handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
}

namespace {

HANDLE HandleOf(const Handle &owner) {
    return NativeAccess::handle(owner);
}

Result<File> FileOf(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE)
        return LastFailure();
    return NativeAccess::owner<File>(handle);
}

Outcome Checked(BOOL worked) {
    if (!worked)
        return LastFailure();
    return {};
}

std::wstring EntryPath(const Folder &folder, const std::string &entry) {
    std::wstring path = FinalPath(HandleOf(folder));
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path + Wide(entry);
}

Result<Folder> OpenFolderNamed(const std::wstring &name) {
    // Held without sharing deletion: the folder keeps its name while we work in it.
    HANDLE handle = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder that is not there is a path that is not there.
        return FailureOf(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
    }
    return NativeAccess::owner<Folder>(handle);
}

} // namespace

// Others may read the page while we do, but nobody may write it: a page being rewritten fails
// with the open message instead of showing half of it. Not following, a link is opened itself
// and let go again; followed, it must reach a file on disk, never a device.
Result<File> OpenToRead(const std::string &name, bool followLink) {
    Result<File> opened = FileOf(
        CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    followLink ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened)
        return opened;
    const HANDLE handle = HandleOf(*opened);
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info{};
    if (followLink ? !onDisk
                   : onDisk && GetFileInformationByHandle(handle, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return DecidedFailure(FailureKind::Link);
    return opened;
}

// The share mode of the open does what this lock does on POSIX systems.
Outcome LockShared(const File &) {
    return {};
}

Result<FileStatus> StatusOf(const File &file) {
    FileStatus status;
    const HANDLE handle = HandleOf(file);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        // Devices (NUL, CON) are neither files nor folders.
        FillStatus(0, 0, FILETIME{}, false, status);
        return status;
    }
    if (!GetFileInformationByHandle(handle, &info))
        return LastFailure();
    FillStatus(info.dwFileAttributes, (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
               info.ftLastWriteTime, true, status);
    return status;
}

Result<FileStatus> StatusOf(const Folder &folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(HandleOf(folder), &info))
        return LastFailure();
    FileStatus status;
    FillStatus(info.dwFileAttributes, 0, info.ftLastWriteTime, true, status);
    return status;
}

// The name is taken literally: a wildcard is a character the system refuses, not a pattern.
Result<FileStatus> StatusOfName(const std::string &name) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &info))
        return LastFailure();
    FileStatus status;
    FillStatus(info.dwFileAttributes, (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
               info.ftLastWriteTime, true, status);
    return status;
}

Result<std::size_t> ReadSome(const File &file, char *buffer, std::size_t size) {
    DWORD count = 0;
    const DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!ReadFile(HandleOf(file), buffer, wanted, &count, nullptr))
        return LastFailure();
    return std::size_t{count};
}

Result<std::size_t> WriteSome(const File &file, const char *bytes, std::size_t size) {
    DWORD count = 0;
    const DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!WriteFile(HandleOf(file), bytes, wanted, &count, nullptr))
        return LastFailure();
    return std::size_t{count};
}

// The handle is a synchronous one: the write at the offset moves its position too.
Result<std::size_t> WriteSomeAt(const File &file, std::uint64_t offset, const char *bytes,
                                std::size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    const DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!WriteFile(HandleOf(file), bytes, wanted, &count, &at))
        return LastFailure();
    return std::size_t{count};
}

Result<Folder> OpenFolderOf(const std::string &name, std::string &entry) {
    // Both separators count; so does the colon of a drive letter ("C:x" is x in C:'s folder).
    std::size_t separator = name.find_last_of("/\\");
    if (separator == std::string::npos && name.size() >= 2 && name[1] == ':')
        separator = 1;
    if (separator == std::string::npos) {
        entry = name;
        return OpenFolderNamed(L".");
    }
    entry = name.substr(separator + 1);
    std::wstring folder = Wide(name.substr(0, separator + 1));
    // "C:" alone is the current folder of drive C, which the system names "C:.".
    if (folder.size() == 2 && folder[1] == L':')
        folder += L'.';
    return OpenFolderNamed(folder);
}

// The open is the check that the document may be changed: a read-only attribute, a folder in
// its place and the system's access rules all refuse it. It shares everything, so a reader of
// the document never makes it fail; a writer that shares nothing does, for a moment only. The
// system replaces no file that is held open, this one included: Replacement::placeAs lets it
// go before the move.
Result<File> OpenEntryToWrite(const Folder &folder, const std::string &entry, bool followLink) {
    const std::wstring path = EntryPath(folder, entry);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (!followLink && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return FailureOf(ERROR_CANT_RESOLVE_FILENAME);
    for (int attempt = 0;; ++attempt) {
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_SHARING_VIOLATION || attempt == kBusyRetries)
                return FailureOf(error);
            std::this_thread::sleep_for(kBusyPause);
            continue;
        }
        Result<File> opened = FileOf(handle);
        // Wine lets an administrator open a read-only file for writing; Windows does not.
        if (GetFileType(handle) == FILE_TYPE_DISK && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return FailureOf(ERROR_ACCESS_DENIED);
        return opened;
    }
}

Result<Folder> FolderOf(const File &file, std::string &entry) {
    const std::wstring path = FinalPath(HandleOf(file));
    const std::size_t separator = path.rfind(L'\\');
    if (path.empty() || separator == std::wstring::npos)
        return FailureOf(ERROR_FILE_NOT_FOUND);
    bool lossy = false;
    entry = AnsiFromWide(std::wstring_view(path).substr(separator + 1), WC_NO_BEST_FIT_CHARS,
                         nullptr, &lossy);
    // A name the code page cannot hold cannot be named again through it.
    if (lossy)
        return FailureOf(ERROR_FILE_NOT_FOUND);
    return OpenFolderNamed(path.substr(0, separator + 1));
}

Replacement::Replacement(const Folder &folder) : folder_(folder) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const std::string name = RandomTemporaryName();
        // Nobody else reads or writes it; sharing deletion lets it be moved while still open.
        HANDLE handle =
            CreateFileW(EntryPath(folder, name).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file_ = std::move(*FileOf(handle));
            name_ = name;
            return;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            failure_ = LastFailure();
            return;
        }
    }
    failure_ = FailureOf(ERROR_FILE_EXISTS);
}

Replacement::~Replacement() {
    if (!name_.empty()) {
        file_ = File();
        DeleteFileW(EntryPath(folder_, name_).c_str());
    }
}

// A reader that has the document open holds the move up; it is tried again for a moment
// before the failure counts.
Outcome Replacement::placeAs(const std::string &entry, File replaced) {
    replaced = File();
    const std::wstring from = EntryPath(folder_, name_);
    const std::wstring to = EntryPath(folder_, entry);
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            name_.clear();
            return {};
        }
        const DWORD error = GetLastError();
        if (!IsBusy(error) || attempt == kBusyRetries)
            return FailureOf(error);
        std::this_thread::sleep_for(kBusyPause);
    }
}

// There is no file-size limit here. A file has holes only when it is marked sparse; the
// space it has is its allocation size.
Outcome RoomToWrite(const File &file, std::uint64_t end) {
    const HANDLE handle = HandleOf(file);
    FILE_STANDARD_INFO info{};
    const std::wstring path = FinalPath(handle);
    const std::size_t separator = path.rfind(L'\\');
    ULARGE_INTEGER available{};
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) ||
        separator == std::wstring::npos ||
        !GetDiskFreeSpaceExW(path.substr(0, separator + 1).c_str(), &available, nullptr, nullptr))
        return {};
    const auto allocated = static_cast<std::uint64_t>(info.AllocationSize.QuadPart);
    if (end > allocated && end - allocated > available.QuadPart)
        return FailureOf(ERROR_DISK_FULL);
    return {};
}

Outcome Sync(const File &file) {
    return Checked(FlushFileBuffers(HandleOf(file)));
}

// Owners are security identifiers here, and a new file takes its folder's access rules as any
// new file there does (see CopyAccess): there is no owner or group to give it.
Outcome SetOwner(const File &, const FileStatus &) {
    return {};
}

// There are no permission bits; a replacement takes its folder's access rules, as a new file
// does.
Outcome CopyAccess(const File &, const File &) {
    return {};
}

// The document's attributes (archive, hidden, system, not indexed) pass to its successor.
void TryCopyAttributes(const File &from, const File &to) {
    BY_HANDLE_FILE_INFORMATION old{};
    if (!GetFileInformationByHandle(HandleOf(from), &old))
        return;
    FILE_BASIC_INFO info{};
    const DWORD kept = old.dwFileAttributes & kKeptAttributes;
    info.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(HandleOf(to), FileBasicInfo, &info, sizeof info);
}

Result<std::vector<std::string>> ListFolder(const Folder &folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(EntryPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return LastFailure();
    std::vector<std::string> names;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        names.push_back(AnsiFromWide(name, WC_NO_BEST_FIT_CHARS, "?"));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

Result<FileStatus> StatusOfEntry(const Folder &folder, const std::string &entry) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(EntryPath(folder, entry).c_str(), GetFileExInfoStandard, &info))
        return LastFailure();
    FileStatus status;
    // A link is an entry of its own, not the file it names.
    const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    FillStatus(info.dwFileAttributes, (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
               info.ftLastWriteTime, !link, status);
    return status;
}

Outcome RemoveEntry(const Folder &folder, const std::string &entry) {
    return Checked(DeleteFileW(EntryPath(folder, entry).c_str()));
}

unsigned long CurrentUser() {
    return 0;
}

// No user here is one whom the access checks pass by: an administrator's process is held to
// each file's access rules too, and making a symbolic link takes a privilege of its own.
bool RunsAsRoot() {
    return false;
}

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Windows has no file-size signal.
void IgnoreFileSizeSignal() {}

Failure DecidedFailure(FailureKind kind) {
    switch (kind) {
    case FailureKind::Missing:
        return FailureOf(ERROR_PATH_NOT_FOUND); // what the system says to an empty name
    case FailureKind::Link:
        return FailureOf(ERROR_CANT_RESOLVE_FILENAME);
    case FailureKind::Folder:
        return FailureOf(ERROR_ACCESS_DENIED); // and to a folder's name ending in a separator
    case FailureKind::Refused:
        return FailureOf(ERROR_ACCESS_DENIED);
    case FailureKind::NoRoom:
        return FailureOf(ERROR_DISK_FULL);
    case FailureKind::Busy:
        return FailureOf(ERROR_SHARING_VIOLATION);
    case FailureKind::Names:
        return FailureOf(ERROR_TOO_MANY_LINKS);
    case FailureKind::Other:
        break;
    }
    return FailureOf(ERROR_GEN_FAILURE);
}

// In the user's language and the ANSI code page.
std::string FailureText(const Failure &failure) {
    char *buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, failure.code, 0, reinterpret_cast<char *>(&buffer), 0, nullptr);
    std::string text(buffer != nullptr ? buffer : "", length);
    LocalFree(buffer);
    // The system ends its texts with a line break.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// As the system expands it: the current folder and drive put in front, "/" turned into "\",
// "." and ".." taken out.
std::string FullPath(const std::string &name) {
    std::string full(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return name;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

} // namespace kt517::platform
