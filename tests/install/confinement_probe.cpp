// SPDX-License-Identifier: MIT
// Tries, for each confinement setting of the user unit, one call that the setting forbids, and
// prints one line per setting: "<setting> allowed" when the call went through, "<setting>
// refused: <how>" when it did not; last, "KeyringMode <serial of the session keyring>". Each
// call is made in a child of its own, so a call that the system-call filter answers by ending
// the process ends only that child, and one that succeeds changes nothing for the next. Run
// once without the settings and once with them, the two reports show each setting taking
// effect.
#include <fcntl.h>
#include <linux/keyctl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// What a forbidden call did: 0 when it went through, else the errno it failed with.
using Attempt = int (*)();

int Failed() {
    return errno == 0 ? EINVAL : errno;
}

int NewPrivileges() {
    // Where no new privileges may be gained, the flag is set and cannot be cleared.
    return prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1 ? EPERM : 0;
}

int InternetSocket() {
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    return socket < 0 ? Failed() : (close(socket), 0);
}

int LocalSocket() {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    return socket < 0 ? Failed() : (close(socket), 0);
}

// A call an ordinary service has no use for, and any process may make on itself.
int DebuggingCall() {
    return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0 ? Failed() : 0;
}

// getpid through the 32-bit entry, which a 64-bit kernel with 32-bit support also takes.
int ForeignArchitecture() {
#if defined(__x86_64__)
    long result = 20; // getpid in the i386 table
    asm volatile("int $0x80" : "+a"(result) : : "memory");
    return result < 0 ? static_cast<int>(-result) : 0;
#else
    return ENOSYS;
#endif
}

int WritableExecutableMemory() {
    void *memory =
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? Failed() : (munmap(memory, 4096), 0);
}

int OtherPersonality() {
    return personality(PER_LINUX32) < 0 ? Failed() : 0;
}

int UserNamespace() {
    return unshare(CLONE_NEWUSER) < 0 ? Failed() : 0;
}

int RealtimeScheduling() {
    sched_param priority{};
    priority.sched_priority = 1;
    return sched_setscheduler(0, SCHED_FIFO, &priority) < 0 ? Failed() : 0;
}

// A lower priority, which any process may give itself.
int LowerPriority() {
    return setpriority(PRIO_PROCESS, 0, 19) < 0 ? Failed() : 0;
}

int SetUserIdFile() {
    char name[] = "/tmp/kt517-probe-XXXXXX";
    const int file = mkstemp(name);
    if (file < 0)
        return Failed();
    const int result = fchmod(file, S_ISUID | S_IRWXU) < 0 ? Failed() : 0;
    close(file);
    unlink(name);
    return result;
}

struct Check {
    const char *setting;
    Attempt attempt;
};

const Check kChecks[] = {
    {"NoNewPrivileges", NewPrivileges},
    {"RestrictAddressFamilies(AF_INET)", InternetSocket},
    {"RestrictAddressFamilies(AF_UNIX)", LocalSocket},
    {"SystemCallFilter", DebuggingCall},
    {"SystemCallArchitectures", ForeignArchitecture},
    {"MemoryDenyWriteExecute", WritableExecutableMemory},
    {"LockPersonality", OtherPersonality},
    {"RestrictNamespaces", UserNamespace},
    {"RestrictRealtime", RealtimeScheduling},
    {"RestrictSUIDSGID", SetUserIdFile},
    {"SystemCallFilter(~@resources)", LowerPriority},
};

// The attempt in a child; how it went, as the rest of a line of the report.
std::string Outcome(Attempt attempt) {
    const pid_t child = fork();
    if (child < 0)
        return std::string("refused: fork: ") + std::strerror(errno);
    if (child == 0)
        _exit(attempt() & 0xff);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return std::string("refused: ended by ") + strsignal(WTERMSIG(status));
    if (WEXITSTATUS(status) == 0)
        return "allowed";
    return std::string("refused: ") + std::strerror(WEXITSTATUS(status));
}

} // namespace

int main() {
    for (const Check &check : kChecks)
        std::printf("%s %s\n", check.setting, Outcome(check.attempt).c_str());
    // Not a refusal but a keyring of its own: its serial differs from the one the manager's
    // other services share.
    std::printf("KeyringMode %ld\n",
                syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0));
    return 0;
}
