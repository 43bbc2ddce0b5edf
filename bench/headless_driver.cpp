// SPDX-License-Identifier: MIT
// The program without a window, launched as a user launches it, against programs that do the
// least the same job can: `kt517 --once` on a 4 KiB page against a bare Qt Core program that
// writes the same document to a temporary file in the same folder, flushes it to disk and
// renames it over the document (the floor with the same disk work), and against the shell
// one-liner a user might write instead (bench/once_peer.sh); `kt517 --service` at rest after
// its first run against a bare Qt Core event loop, in resident memory. Each program works in a
// folder of its own holding the same page. The launches are interleaved round by round, taking
// turns at going first, so that a drift in the machine's load falls on every side alike, and
// each ratio is taken within a round.
//
//   headless_driver <kt517> <bare once> <bare loop> <peer script> [rounds] [service pairs]

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "figures.h"
#include "sample_files.h"

extern char **environ;

namespace {

using kt517::bench::Goal;
using kt517::bench::Median;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPageSize = 4 * 1024;
// How long a program at rest is left before its memory is read: the service's first run and
// whatever the toolkit does once after start-up are long over by then.
constexpr auto kRestBeforeReading = std::chrono::milliseconds(1500);
constexpr auto kStartTimeout = std::chrono::seconds(30);

std::string Contents(const std::string &name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Starts `arguments` in `folder`, standard output and error going nowhere.
pid_t Launch(const std::vector<std::string> &arguments, const std::string &folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

// Waits for `pid` to end; throws unless it ended with status 0, or by `signal` when that is
// not 0.
rusage WaitForSuccess(pid_t pid, const std::string &what, int signal = 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error("wait failed");
    const bool ended = WIFEXITED(status)
                           ? WEXITSTATUS(status) == 0
                           : signal != 0 && WIFSIGNALED(status) && WTERMSIG(status) == signal;
    if (!ended)
        throw std::runtime_error(what + " did not end as it should");
    return usage;
}

struct Ran {
    double seconds = 0;
    double peakKiB = 0;
};

// One launch from start to end.
Ran RunOnce(const std::vector<std::string> &arguments, const std::string &folder) {
    const auto start = Clock::now();
    const pid_t pid = Launch(arguments, folder);
    const rusage usage = WaitForSuccess(pid, arguments[0]);
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            static_cast<double>(usage.ru_maxrss)};
}

// A field of /proc/PID/status in KiB ("VmRSS", "RssAnon", ...).
double StatusKiB(pid_t pid, const std::string &field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtod(line.c_str() + field.size() + 1, nullptr);
    }
    throw std::runtime_error("no " + field + " for the program");
}

// "4 8 15": the values with one decimal.
std::string EachValue(const std::vector<double> &values, double scale) {
    std::ostringstream text;
    text.precision(3);
    for (const double value : values)
        text << (text.tellp() > 0 ? " " : "") << value * scale;
    return text.str();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s kt517 bare-once bare-loop peer [rounds] [pairs]\n",
                     argv[0]);
        return 2;
    }
    // Each starts in a folder of its own, so all are named in full.
    const auto full = [](const char *name) { return std::filesystem::absolute(name).string(); };
    const std::string program = full(argv[1]);
    const std::string bareOnce = full(argv[2]);
    const std::string bareLoop = full(argv[3]);
    const std::string peer = full(argv[4]);
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 60;
    const int pairs = argc > 6 ? std::atoi(argv[6]) : 10;

    try {
        const std::string page = kt517::bench::SamplePage(kPageSize, "72.5 F", "\r\n");
        // 0: the program, 1: the bare program, 2: the shell one-liner.
        std::array<kt517::bench::SampleFolder, 3> folders;
        for (const auto &folder : folders)
            folder.write("index.htm", page);
        const auto prefix = [&](int side) { return folders[side].prefix(); };
        const auto document = [&](int side) { return prefix(side) + "kt517.xml"; };

        // Once each unmeasured, so that all find their libraries in the page cache and the
        // floor can be given the program's own document.
        const std::vector<std::string> once = {program,   "--once",      "--load-path",
                                               prefix(0), "--save-path", prefix(0)};
        RunOnce(once, prefix(0));
        const std::string text = Contents(document(0));
        const std::vector<std::string> floor = {bareOnce, document(1), text};
        const std::vector<std::string> shell = {"/bin/sh", peer};
        RunOnce(floor, prefix(1));
        RunOnce(shell, prefix(2));
        if (Contents(document(1)) != text || Contents(document(2)) != text)
            throw std::runtime_error("the floor's or the peer's document is not the program's");
        std::printf("--once: the document of the program, the floor and the shell peer is the "
                    "same, %zu bytes\n",
                    text.size());

        const std::array<const std::vector<std::string> *, 3> sides = {&once, &floor, &shell};
        std::array<std::vector<double>, 3> seconds, peaks;
        std::vector<double> toFloor, toPeer;
        for (int round = 0; round < rounds; ++round) {
            // Each of the three goes first, second and last in turn.
            std::array<Ran, 3> ran;
            for (int turn = 0; turn < 3; ++turn) {
                const int side = (round + turn) % 3;
                ran[side] = RunOnce(*sides[side], prefix(side));
            }
            for (int side = 0; side < 3; ++side) {
                seconds[side].push_back(ran[side].seconds);
                peaks[side].push_back(ran[side].peakKiB);
            }
            toFloor.push_back(ran[0].seconds / ran[1].seconds);
            toPeer.push_back(ran[0].seconds / ran[2].seconds);
        }
        std::printf("--once, 4 KiB page: medians of %d rounds: %.2f ms and %.0f KiB peak for the "
                    "program, %.2f ms and %.0f KiB for the bare Qt Core floor, %.2f ms and %.0f "
                    "KiB for the shell one-liner (its largest process)\n",
                    rounds, Median(seconds[0]) * 1e3, Median(peaks[0]), Median(seconds[1]) * 1e3,
                    Median(peaks[1]), Median(seconds[2]) * 1e3, Median(peaks[2]));
        std::printf("--once: program / floor in each round: %s\n", EachValue(toFloor, 1).c_str());
        std::printf("--once: program / shell one-liner in each round: %s\n",
                    EachValue(toPeer, 1).c_str());
        bool met = kt517::bench::ReportFigure(
            "--once wall time (4 KiB page): program / bare Qt Core write, flush and rename",
            Median(toFloor), Goal::AtMost, 1.2);
        met &=
            kt517::bench::ReportFigure("--once wall time (4 KiB page): program / shell one-liner",
                                       Median(toPeer), Goal::AtMost, 1.0);

        // The service and the bare loop started together, taking turns at going first, and
        // their memory read at the same moment once both rest.
        const std::vector<std::string> service = {program,   "--service",   "--load-path",
                                                  prefix(0), "--save-path", prefix(0)};
        const std::vector<std::string> loop = {bareLoop};
        std::vector<double> resident[2], anonymous[2], ratios;
        for (int pair = 0; pair < pairs; ++pair) {
            std::remove(document(0).c_str());
            pid_t pids[2];
            for (int turn = 0; turn < 2; ++turn) {
                const int side = (pair + turn) % 2;
                pids[side] = Launch(side == 0 ? service : loop, prefix(side));
            }
            const auto deadline = Clock::now() + kStartTimeout;
            while (Contents(document(0)) != text) {
                if (Clock::now() > deadline)
                    throw std::runtime_error("the service wrote no document");
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(kRestBeforeReading);
            for (int side = 0; side < 2; ++side) {
                resident[side].push_back(StatusKiB(pids[side], "VmRSS"));
                anonymous[side].push_back(StatusKiB(pids[side], "RssAnon"));
            }
            ratios.push_back(resident[0].back() / resident[1].back());
            for (int side = 0; side < 2; ++side) {
                kill(pids[side], SIGTERM);
                // The bare loop has no handler of its own: the signal ends it.
                if (side == 0)
                    WaitForSuccess(pids[side], "the service");
                else
                    WaitForSuccess(pids[side], "the bare loop", SIGTERM);
            }
        }
        std::printf("--service at rest: medians of %d pairs: %.0f KiB resident (%.0f KiB of it "
                    "anonymous) for the program, %.0f KiB (%.0f KiB) for the bare Qt Core event "
                    "loop\n",
                    pairs, Median(resident[0]), Median(anonymous[0]), Median(resident[1]),
                    Median(anonymous[1]));
        std::printf("--service: program / bare loop in each pair: %s\n",
                    EachValue(ratios, 1).c_str());
        met &= kt517::bench::ReportFigure(
            "--service resident memory at rest: program / bare Qt Core event loop", Median(ratios),
            Goal::AtMost, 1.2);
        return met ? 0 : 1;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "headless_driver: %s\n", failure.what());
        return 2;
    }
}
