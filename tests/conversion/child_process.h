// SPDX-License-Identifier: MIT
#pragma once

#include "platform_file.h"
#include "run_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Some failures can only be provoked from another process: permission bits stop nothing
// for root, a file-size limit must not hit the test runner itself, and a lock held by this
// process's own descriptors tells nothing about how another program's lock is treated.

struct ChildOptions {
    // Run as a user for whom permission bits count: `nobody` when the tests run as root.
    bool unprivileged = false;
    // A file-size limit in bytes, with the program's own handling of the size signal.
    std::optional<rlim_t> fileSizeLimit;
};

inline ChildOptions Unprivileged() {
    ChildOptions options;
    options.unprivileged = true;
    return options;
}

inline ChildOptions FileSizeLimited(rlim_t bytes) {
    ChildOptions options;
    options.fileSizeLimit = bytes;
    return options;
}

// Whether ChildOptions::unprivileged can be honoured here.
inline bool CanRunUnprivileged() {
    return ::geteuid() != 0 || ::getpwnam("nobody") != nullptr;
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

inline std::string Setup(const ChildOptions &options) {
    if (options.unprivileged && ::geteuid() == 0) {
        const passwd *user = ::getpwnam("nobody");
        if (user == nullptr)
            return "no user nobody";
        if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 ||
            ::setuid(user->pw_uid) != 0)
            return std::string("cannot become nobody: ") + std::strerror(errno);
    }
    if (options.fileSizeLimit) {
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("cannot limit the file size: ") + std::strerror(errno);
        kt517::platform::IgnoreFileSizeSignal();
    }
    return {};
}

} // namespace child_detail

// Runs `work` in a forked child set up as `options` asks and waits for it. Returns when
// `work` returned there; throws kt517::RunError with the same message when it threw one, and
// std::runtime_error describing anything else (another exception, a signal, a failed setup).
// Test assertions inside `work` would be lost with the child: it reports only by throwing.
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
    if (text.empty())
        throw std::runtime_error("child ended without a report, status " + std::to_string(status));
    const std::string message = text.substr(1);
    switch (text[0]) {
    case kReturned:
        return;
    case kRunError:
        throw kt517::RunError(message);
    case kSetupFailed:
        throw std::runtime_error("child setup failed: " + message);
    default:
        throw std::runtime_error("child threw: " + message);
    }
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
