// Launches the program and the bare Qt program (both built with the paint probe) in turn:
// many times each to time their start-up to the first paint and take their peak memory, then
// once per round and focus state to watch what they cost while idle. Measures whatever display
// the environment names (QT_QPA_PLATFORM, DISPLAY); the focus states are set with xdotool
// when that display is an X server, and KT517_BENCH_OTHER_DISPLAY may name a second one.
//
//   startup_driver <program> <bare program> <label> [launches] [idle seconds] [idle rounds]

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "figures.h"

namespace {

using kt517::bench::Goal;
using Clock = std::chrono::steady_clock;

constexpr auto kPaintTimeout = std::chrono::seconds(30);
// Long enough for what a program does once after showing its window (fonts, the first
// blink of the cursor, answers from the display) to be over before idling is measured.
constexpr auto kSettleTime = std::chrono::seconds(2);

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A launched program whose standard output comes back through a pipe, line by line.
class Child {
  public:
    // `display`, when not empty, replaces DISPLAY for the program.
    Child(const std::string &program, bool stay, const std::string &display = {}) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            throw std::runtime_error("pipe failed");
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            if (stay)
                setenv("KT517_BENCH_STAY", "1", 1);
            else
                unsetenv("KT517_BENCH_STAY");
            if (!display.empty())
                setenv("DISPLAY", display.c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        output_ = pipeEnds[0];
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
    }

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }

    // The next line the program writes, or nothing when `deadline` passes or it ends first.
    std::optional<std::string> line(Clock::time_point deadline) {
        for (;;) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() < 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buffer[4096];
            const ssize_t count = read(output_, buffer, sizeof buffer);
            if (count <= 0)
                return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // Every line already written, without waiting.
    std::vector<std::string> linesSoFar() {
        std::vector<std::string> lines;
        while (std::optional<std::string> next = line(Clock::now()))
            lines.push_back(*next);
        return lines;
    }

    // Waits for the program to end by itself; what it used.
    rusage waitForEnd() {
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) != pid_)
            throw std::runtime_error("wait failed");
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("the program did not end cleanly");
        return usage;
    }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    Clock::time_point started_;
    std::string pending_;
};

struct Painted {
    double seconds = 0; // from the launch to the end of the first paint
    std::string window;
};

Painted WaitForPaint(Child &child) {
    const std::optional<std::string> line = child.line(Clock::now() + kPaintTimeout);
    long long clock = 0;
    char window[32] = {};
    if (!line || std::sscanf(line->c_str(), "painted %lld %31s", &clock, window) != 2)
        throw std::runtime_error("the program never reported its first paint");
    const auto launched =
        std::chrono::duration_cast<std::chrono::nanoseconds>(child.started().time_since_epoch())
            .count();
    return {static_cast<double>(clock - launched) / 1e9, window};
}

double Seconds(const timeval &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

struct StartUp {
    double seconds = 0;
    double peakKiB = 0;
    double cpuSeconds = 0; // the whole life, start-up and ending
};

StartUp LaunchOnce(const std::string &program) {
    Child child(program, false);
    const Painted painted = WaitForPaint(child);
    const rusage usage = child.waitForEnd();
    return {painted.seconds, static_cast<double>(usage.ru_maxrss),
            Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

// CPU time of the whole process, all threads, in seconds.
double CpuSeconds(pid_t pid) {
    clockid_t clock;
    timespec time{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &time) != 0)
        throw std::runtime_error("cannot read the program's CPU clock");
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// How often the program's threads have gone to sleep and been woken, all threads summed.
double WakeUps(pid_t pid) {
    double total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        std::string key;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stod(line.substr(line.find(':') + 1));
    }
    return total;
}

bool OnX() {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    return platform != nullptr && std::strcmp(platform, "xcb") == 0;
}

// The X commands below talk to `display`, or to DISPLAY when it is empty.
std::string OnDisplay(const std::string &display, const std::string &command) {
    return display.empty() ? command : "DISPLAY=" + display + " " + command;
}

void Focus(const std::string &window, const std::string &display) {
    const std::string command =
        OnDisplay(display, "xdotool windowfocus --sync " + window + " 2>/dev/null");
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("xdotool could not set the focus");
}

std::string RootWindow(const std::string &display) {
    // xdotool names the root window by its number; xwininfo tells it.
    const std::string command = OnDisplay(display, "xwininfo -root | awk '/Window id/ {print $4}'");
    FILE *info = popen(command.c_str(), "r");
    char id[64] = {};
    if (info == nullptr || std::fgets(id, sizeof id, info) == nullptr)
        throw std::runtime_error("xwininfo could not name the root window");
    pclose(info);
    std::string text(id);
    text.erase(text.find_last_not_of("\n ") + 1);
    return text;
}

struct Idle {
    double cpuSeconds = 0;
    double wakeUps = 0;
};

// A program to watch while idle, and the display it shows on (empty for DISPLAY).
struct Watched {
    std::string program;
    std::string display;
};

// Starts `programs` side by side, brings each into the focus state on its display, and
// measures each over the same `seconds`, so that the machine's load falls on all alike.
std::vector<Idle> IdleTogether(const std::vector<Watched> &programs, bool focused, int seconds) {
    std::vector<std::unique_ptr<Child>> children;
    std::vector<Painted> painted;
    for (const Watched &watched : programs)
        children.push_back(std::make_unique<Child>(watched.program, true, watched.display));
    for (const auto &child : children)
        painted.push_back(WaitForPaint(*child));
    if (OnX()) {
        for (std::size_t index = 0; index < programs.size(); ++index) {
            const std::string &display = programs[index].display;
            Focus(focused ? painted[index].window : RootWindow(display), display);
        }
    }
    std::this_thread::sleep_for(kSettleTime);
    std::vector<int> states(children.size(), -1);
    const auto checkFocus = [&] {
        for (std::size_t index = 0; index < children.size(); ++index) {
            for (const std::string &line : children[index]->linesSoFar())
                std::sscanf(line.c_str(), "focus %d", &states[index]);
            if (states[index] != (focused ? 1 : 0))
                throw std::runtime_error("a program is not in the focus state asked for");
        }
    };
    checkFocus();
    std::vector<Idle> idle;
    for (const auto &child : children)
        idle.push_back({-CpuSeconds(child->pid()), -WakeUps(child->pid())});
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (std::size_t index = 0; index < children.size(); ++index) {
        idle[index].cpuSeconds += CpuSeconds(children[index]->pid());
        idle[index].wakeUps += WakeUps(children[index]->pid());
    }
    checkFocus();
    return idle;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s program bare label [launches] [idle s] [rounds]\n",
                     argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const std::string bare = argv[2];
    const std::string label = argv[3];
    const int launches = argc > 4 ? std::atoi(argv[4]) : 21;
    const int idleSeconds = argc > 5 ? std::atoi(argv[5]) : 10;
    const int rounds = argc > 6 ? std::atoi(argv[6]) : 5;
    // A second X display (an equal server), so that both programs can be watched together
    // while each has the focus on its own.
    const char *other = std::getenv("KT517_BENCH_OTHER_DISPLAY");
    const std::string otherDisplay = other != nullptr ? other : "";

    try {
        // Once each unmeasured, so both find the libraries in the page cache.
        LaunchOnce(program);
        LaunchOnce(bare);
        std::vector<double> programTimes, bareTimes, programPeaks, barePeaks, programCpu, bareCpu,
            timeRatios;
        for (int launch = 0; launch < launches; ++launch) {
            // One launch of each after the other, taking turns at going first, so that a drift
            // in the machine's load hits both; the ratio is taken within each such pair.
            StartUp pair[2];
            for (int turn = 0; turn < 2; ++turn) {
                const bool theProgram = (launch + turn) % 2 == 0;
                pair[theProgram ? 0 : 1] = LaunchOnce(theProgram ? program : bare);
            }
            programTimes.push_back(pair[0].seconds);
            bareTimes.push_back(pair[1].seconds);
            programPeaks.push_back(pair[0].peakKiB);
            barePeaks.push_back(pair[1].peakKiB);
            programCpu.push_back(pair[0].cpuSeconds);
            bareCpu.push_back(pair[1].cpuSeconds);
            timeRatios.push_back(pair[0].seconds / pair[1].seconds);
        }
        std::printf("start-up, %s: medians of %d launches each: %.1f ms to the first paint, "
                    "%.0f KiB peak and %.1f ms CPU in all for the program; %.1f ms, %.0f KiB and "
                    "%.1f ms for the bare program\n",
                    label.c_str(), launches, Median(programTimes) * 1e3, Median(programPeaks),
                    Median(programCpu) * 1e3, Median(bareTimes) * 1e3, Median(barePeaks),
                    Median(bareCpu) * 1e3);
        bool met = kt517::bench::ReportFigure("start-up to first paint, " + label +
                                                  ": program / bare Qt program",
                                              Median(timeRatios), Goal::AtMost, 1.1);
        met &= kt517::bench::ReportFigure(
            "start-up peak memory, " + label + ": program - bare Qt program",
            (Median(programPeaks) - Median(barePeaks)) / 1024.0, Goal::AtMost, 2, "MiB");

        // Offscreen, a shown window always has the focus; on X both states are set.
        std::vector<bool> states = {true};
        if (OnX())
            states = {false, true};
        if (rounds < 1)
            states.clear();
        for (const bool focused : states) {
            std::vector<double> programCpu, bareCpu, programWakes, bareWakes;
            for (int round = 0; round < rounds; ++round) {
                // Taking turns at starting first, and at the displays. Only one window of a
                // display can have the focus: focused, both are watched at once only when a
                // second display is given, one after the other otherwise.
                const bool programFirst = round % 2 == 0;
                const std::string &first = programFirst ? program : bare;
                const std::string &second = programFirst ? bare : program;
                std::vector<Idle> idle;
                if (focused && OnX() && otherDisplay.empty()) {
                    idle.push_back(IdleTogether({{first, {}}}, focused, idleSeconds).front());
                    idle.push_back(IdleTogether({{second, {}}}, focused, idleSeconds).front());
                } else if (focused && OnX()) {
                    idle =
                        IdleTogether({{first, {}}, {second, otherDisplay}}, focused, idleSeconds);
                } else {
                    idle = IdleTogether({{first, {}}, {second, {}}}, focused, idleSeconds);
                }
                const Idle &ofProgram = idle[programFirst ? 0 : 1];
                const Idle &ofBare = idle[programFirst ? 1 : 0];
                programCpu.push_back(ofProgram.cpuSeconds);
                programWakes.push_back(ofProgram.wakeUps);
                bareCpu.push_back(ofBare.cpuSeconds);
                bareWakes.push_back(ofBare.wakeUps);
            }
            const std::string state = label + (focused ? ", focused" : ", unfocused");
            std::printf("idle, %s: median over %d s %.2f ms CPU and %.0f wake-ups for the "
                        "program, %.2f ms and %.0f for the bare program (%d rounds)\n",
                        state.c_str(), idleSeconds, Median(programCpu) * 1e3, Median(programWakes),
                        Median(bareCpu) * 1e3, Median(bareWakes), rounds);
            met &= kt517::bench::ReportFigure("idle CPU, " + state + ": program - bare Qt program",
                                              (Median(programCpu) - Median(bareCpu)) * 1e3,
                                              Goal::AtMost, 0, "ms");
            met &= kt517::bench::ReportFigure(
                "idle wake-ups, " + state + ": program - bare Qt program",
                Median(programWakes) - Median(bareWakes), Goal::AtMost, 0);
        }
        return met ? 0 : 1;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "startup_driver: %s\n", failure.what());
        return 2;
    }
}
