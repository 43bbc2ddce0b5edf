// SPDX-License-Identifier: MIT
#pragma once

#include "platform_file.h"
#include "run_error.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <initializer_list>
#include <linux/seccomp.h>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <seccomp.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Some failures can only be provoked from another process: permission bits stop nothing
// for root, a file-size limit must not hit the test runner itself, a lock held by this
// process's own descriptors tells nothing about how another program's lock is treated, and
// a full or failing disk is only had by making the system calls fail.

// A kind of system call that a full or failing disk, or a system lacking a feature, makes fail.
enum class FailingCall {
    kCreateNew,     // opening a file that must be new: an exclusive create or an unnamed file
    kCreateUnnamed, // only an unnamed file, as on a file system that has none
    kSync,          // forcing a file's data to disk
    kSetAccess,     // setting a file's mode bits or its ACL through its descriptor
    kLinkOpenFile,  // naming an open file by its descriptor alone (linkat with an empty path),
                    // which kernels before 6.10 refuse an unprivileged user with ENOENT
};

// One kind of call that fails with the errno value `error`, or that ends the process at once
// instead when `killed`, as a power cut or kill -9 would.
struct CallFailure {
    FailingCall call;
    int error = 0;
    bool killed = false;
};

// Who a child runs as: its user and group ids and its supplementary groups. Only root can
// take one; no account needs to exist for it.
struct Identity {
    uid_t user;
    gid_t group;
    std::vector<gid_t> groups;
};

// A user whose user and group ids differ and who is also in the web server's group, so that a
// swap of owner and group, or a group lost on the way, shows; and the web server's own user.
inline const Identity kTestUser{40001, 40002, {40003}};
inline const Identity kWebServer{40004, 40003, {}};
// A group neither of them is in.
inline constexpr gid_t kOtherGroup = 40005;

struct ChildOptions {
    // Run as a user for whom permission bits count: `nobody` when the tests run as root.
    bool unprivileged = false;
    // Run as this identity instead (the tests must run as root).
    std::optional<Identity> identity;
    // A file-size limit in bytes, with the program's own handling of the size signal.
    std::optional<rlim_t> fileSizeLimit;
    // Calls of these kinds fail as each says; all others work.
    std::vector<CallFailure> failingCalls;
};

inline ChildOptions Unprivileged() {
    ChildOptions options;
    options.unprivileged = true;
    return options;
}

inline ChildOptions RunningAs(const Identity &identity) {
    ChildOptions options;
    options.identity = identity;
    return options;
}

inline ChildOptions FileSizeLimited(rlim_t bytes) {
    ChildOptions options;
    options.fileSizeLimit = bytes;
    return options;
}

// `options` with every call of the kind `call` failing with `error`.
inline ChildOptions Failing(FailingCall call, int error, ChildOptions options = {}) {
    options.failingCalls.push_back({call, error, false});
    return options;
}

// `options` with the child ended abruptly at its first call of the kind `call`.
inline ChildOptions KilledAt(FailingCall call, ChildOptions options = {}) {
    options.failingCalls.push_back({call, 0, true});
    return options;
}

// Thrown by RunInChild when the child could not be set up as asked, so the case was never
// tried. Not a std::runtime_error, so that no expectation of what the work throws, nor of a
// child ended abruptly, can take it for the outcome it expects.
class ChildSetupFailed : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Thrown by RunInChild when a signal ended the child before it could report.
class ChildKilled : public std::runtime_error {
  public:
    explicit ChildKilled(int signal)
        : std::runtime_error("child ended by signal " + std::to_string(signal)), signal_(signal) {}
    int signal() const { return signal_; }

  private:
    int signal_;
};

// Why chosen calls cannot be made to fail here, or empty when they can: a system without system
// call filters, such as a process that qemu-user emulates, answers the filter call itself with
// ENOSYS. Any other failure to set a filter up fails the case that asked for it.
inline std::string SystemCallFiltersMissing() {
    std::uint32_t action = SECCOMP_RET_ERRNO;
    if (::syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) != 0 && errno == ENOSYS)
        return std::string("no system call filters on this system (seccomp: ") +
               std::strerror(ENOSYS) + "), as under qemu-user";
    return {};
}

// Whether ChildOptions::unprivileged can be honoured here.
inline bool CanRunUnprivileged() {
    return ::geteuid() != 0 || ::getpwnam("nobody") != nullptr;
}

// Whether ChildOptions::identity can be honoured here, and files given to other users.
inline bool CanTakeIdentities() {
    return ::geteuid() == 0;
}

// Options for a child that acts as an ordinary user owning `folder` and everything in it: when
// the tests run as root, kTestUser, to whom all of it is handed first; otherwise the user the
// tests run as. Root follows no link at a file's name, so a user's own links are tried as a
// user.
inline ChildOptions OrdinaryOwnerOf(const std::string &folder) {
    if (!CanTakeIdentities())
        return {};
    const auto hand = [](const std::filesystem::path &path) {
        if (::lchown(path.c_str(), kTestUser.user, kTestUser.group) != 0)
            throw std::runtime_error("cannot hand " + path.string() + " to the test's user");
    };
    hand(folder);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        hand(entry.path());
    return RunningAs(kTestUser);
}

// Makes `path` a symbolic link to `target` owned by `identity`, as if that user had made it;
// false when that cannot be done here (not root).
inline bool PlantLinkAs(const Identity &identity, const std::string &target,
                        const std::string &path) {
    return CanTakeIdentities() && ::symlink(target.c_str(), path.c_str()) == 0 &&
           ::lchown(path.c_str(), identity.user, identity.group) == 0;
}

// The links another user (the web server's) planted for root to meet, in `folder`, a test's
// own with a trailing separator: in "web", that user's own folder, neither sticky nor writable
// by anyone else, the links "web/`entry`" and "web/`next`"; in "shared", a sticky folder anyone
// may write, "shared/`entry`"; all to `target`. Root follows none of them. Fails where it
// cannot be done here (not root).
inline bool PlantLinksForRoot(const std::string &folder, const std::string &target,
                              const std::string &entry, const std::string &next) {
    namespace fs = std::filesystem;
    fs::create_directory(folder + "web");
    fs::create_directory(folder + "shared");
    fs::permissions(folder + "shared", static_cast<fs::perms>(01777));
    return ::chown((folder + "web").c_str(), kWebServer.user, kWebServer.group) == 0 &&
           PlantLinkAs(kWebServer, target, folder + "web/" + entry) &&
           PlantLinkAs(kWebServer, target, folder + "web/" + next) &&
           PlantLinkAs(kWebServer, target, folder + "shared/" + entry);
}

namespace child_detail {

enum Outcome : char { kReturned = 'R', kRunError = 'E', kOtherError = 'O', kSetupFailed = 'S' };

inline void WriteAllTo(int descriptor, const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t count = ::write(descriptor, text.data() + done, text.size() - done);
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

inline std::string ReadAllFrom(int descriptor) {
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// One system call, and what its argument must hold for the rule to apply, when anything.
struct CallRule {
    int number;
    std::optional<scmp_arg_cmp> argument;
};

// The calls of the kind `call`.
inline std::vector<CallRule> RulesFor(FailingCall call) {
    // A flag set in the argument `index` (counted from 0).
    const auto flagged = [](unsigned index, scmp_datum_t flag) {
        return scmp_arg_cmp{index, SCMP_CMP_MASKED_EQ, flag, flag};
    };
    switch (call) {
    case FailingCall::kCreateNew:
        // Only the opens that cannot reach an existing file, so that a fallback which
        // truncates the old file would still get that far. The flags are open's second
        // argument and openat's third.
        return {{SCMP_SYS(open), flagged(1, O_CREAT | O_EXCL)},
                {SCMP_SYS(open), flagged(1, O_TMPFILE)},
                {SCMP_SYS(openat), flagged(2, O_CREAT | O_EXCL)},
                {SCMP_SYS(openat), flagged(2, O_TMPFILE)}};
    case FailingCall::kCreateUnnamed:
        return {{SCMP_SYS(openat), flagged(2, O_TMPFILE)}};
    case FailingCall::kSync:
        return {{SCMP_SYS(fsync), std::nullopt}, {SCMP_SYS(fdatasync), std::nullopt}};
    case FailingCall::kSetAccess:
        // An ACL is set as an extended attribute; where that is refused, the mode bits.
        return {{SCMP_SYS(fsetxattr), std::nullopt}, {SCMP_SYS(fchmod), std::nullopt}};
    case FailingCall::kLinkOpenFile:
        return {{SCMP_SYS(linkat), flagged(4, AT_EMPTY_PATH)}};
    }
    return {};
}

// Makes this process's calls of the kinds in `failures` fail from now on, or end the process,
// through a system call filter; the message when the filter cannot be set up, else empty.
inline std::string FailCalls(const std::vector<CallFailure> &failures) {
    const scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr)
        return "cannot make a system call filter";
    int result = 0;
    for (const CallFailure &failure : failures) {
        const std::uint32_t action =
            failure.killed ? SCMP_ACT_KILL_PROCESS
                           : SCMP_ACT_ERRNO(static_cast<std::uint32_t>(failure.error));
        for (const CallRule &rule : RulesFor(failure.call))
            if (result == 0)
                result = rule.argument
                             ? ::seccomp_rule_add(filter, action, rule.number, 1, *rule.argument)
                             : ::seccomp_rule_add(filter, action, rule.number, 0);
    }
    if (result == 0)
        result = ::seccomp_load(filter);
    ::seccomp_release(filter);
    return result == 0 ? std::string()
                       : std::string("cannot filter system calls: ") + std::strerror(-result);
}

// Takes `identity` for good; the message when that fails, else empty.
inline std::string Become(const Identity &identity) {
    if (::setgroups(identity.groups.size(), identity.groups.data()) != 0 ||
        ::setgid(identity.group) != 0 || ::setuid(identity.user) != 0)
        return "cannot become user " + std::to_string(identity.user) + ": " + std::strerror(errno);
    return {};
}

inline std::string Setup(const ChildOptions &options) {
    std::string message;
    if (options.identity) {
        message = Become(*options.identity);
    } else if (options.unprivileged && ::geteuid() == 0) {
        const passwd *user = ::getpwnam("nobody");
        if (user == nullptr)
            return "no user nobody";
        message = Become({user->pw_uid, user->pw_gid, {}});
    }
    if (!message.empty())
        return message;
    if (options.fileSizeLimit) {
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("cannot limit the file size: ") + std::strerror(errno);
        kt517::platform::IgnoreFileSizeSignal();
    }
    if (!options.failingCalls.empty())
        return FailCalls(options.failingCalls);
    return {};
}

} // namespace child_detail

// Runs `work` in a forked child set up as `options` asks and waits for it. Returns when
// `work` returned there; throws kt517::RunError with the same message when it threw one,
// ChildKilled when a signal ended it, ChildSetupFailed when it could not be set up (then `work`
// never ran), and std::runtime_error describing anything else. Test assertions inside `work`
// would be lost with the child: it reports only by throwing.
inline void RunInChild(const ChildOptions &options, const std::function<void()> &work) {
    using namespace child_detail;
    int report[2];
    if (::pipe(report) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        ::close(report[0]);
        Outcome outcome = kReturned;
        std::string message = Setup(options);
        if (!message.empty()) {
            outcome = kSetupFailed;
        } else {
            try {
                work();
            } catch (const kt517::RunError &error) {
                outcome = kRunError;
                message = error.what();
            } catch (const std::exception &error) {
                outcome = kOtherError;
                message = error.what();
            }
        }
        WriteAllTo(report[1], std::string(1, outcome) + message);
        // Leave without running the test runner's exit handlers a second time.
        ::_exit(0);
    }
    ::close(report[1]);
    const std::string text = ReadAllFrom(report[0]);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (text.empty() && WIFSIGNALED(status))
        throw ChildKilled(WTERMSIG(status));
    if (text.empty())
        throw std::runtime_error("child ended without a report, status " + std::to_string(status));
    const std::string message = text.substr(1);
    switch (text[0]) {
    case kReturned:
        return;
    case kRunError:
        throw kt517::RunError(message);
    case kSetupFailed:
        throw ChildSetupFailed("child setup failed: " + message);
    default:
        throw std::runtime_error("child threw: " + message);
    }
}

// Gives this process a mount namespace of its own with a file system of `bytes` in memory on
// `folder`, so that a full disk can be had without filling a real one, and gone with the
// process: for a child only. The message when that cannot be done here, else empty.
inline std::string MountSmallFileSystem(const std::string &folder, std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("kt517-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return std::string("no file system of its own can be mounted here: ") +
               std::strerror(errno);
    return {};
}

// Why MountSmallFileSystem cannot work on `folder` here, or empty when it can; tried in a child.
inline std::string SmallFileSystemMissing(const std::string &folder) {
    try {
        RunInChild({}, [&] {
            if (const std::string missing = MountSmallFileSystem(folder, 64 << 10);
                !missing.empty())
                throw std::runtime_error(missing);
        });
    } catch (const std::exception &error) {
        return error.what();
    }
    return {};
}

// Another process holding a flock on `path` (exclusive or shared) for as long as the object
// lives. Throws std::runtime_error when the child cannot take the lock.
class LockedByAnotherProcess {
  public:
    explicit LockedByAnotherProcess(const std::string &path, int operation = LOCK_EX) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        child_ = ::fork();
        if (child_ < 0)
            throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            const bool locked = descriptor >= 0 && ::flock(descriptor, operation | LOCK_NB) == 0;
            child_detail::WriteAllTo(ready[1], locked ? "L" : std::strerror(errno));
            ::close(ready[1]);
            // Holds the lock until the parent closes its end of the pipe.
            char ignored;
            while (locked && ::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        const std::string answer = child_detail::ReadAllFrom(ready[0]);
        ::close(ready[0]);
        if (answer != "L") {
            stop();
            throw std::runtime_error("another process could not lock " + path + ": " + answer);
        }
    }
    LockedByAnotherProcess(const LockedByAnotherProcess &) = delete;
    LockedByAnotherProcess &operator=(const LockedByAnotherProcess &) = delete;
    ~LockedByAnotherProcess() { stop(); }

  private:
    void stop() {
        if (release_ >= 0)
            ::close(release_);
        release_ = -1;
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

    pid_t child_ = -1;
    int release_ = -1;
};
