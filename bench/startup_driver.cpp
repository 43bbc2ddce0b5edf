// SPDX-License-Identifier: MIT
// Launches the program and the bare Qt program (both built with the paint probe) in turn:
// many times each to time their start-up to the first paint and take their peak memory, then
// once per round and focus state to watch what they cost while idle. Measures whatever display
// the environment names (QT_QPA_PLATFORM, DISPLAY); the focus states are set with xdotool
// when that display is an X server, and KT517_BENCH_OTHER_DISPLAY may name a second one.
//
// Idle, a program's cost is its CPU time, how often it is woken from rest, and how many times
// its threads go to sleep within each wake-up. The count of all its threads' sleeps together is
// printed too, but it is no figure: within a blink of the cursor a thread waiting for the
// display sleeps or not as the answer happens to come before or after it waits, so two runs of
// the same program differ by a few sleeps in ten seconds, either way. CPU time is as noisy: per
// blink the two programs run the same code within a fraction of a per cent of its instructions,
// yet their CPU times differ by a few per cent either way from round to round, so its verdict
// is taken on the least difference the paired rounds show at 95 % confidence, not on one
// median against the other.
//
//   startup_driver <program> <bare program> <label> [launches] [idle seconds] [idle rounds]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "figures.h"

namespace {

using kt517::bench::Goal;
using kt517::bench::Median;
using Clock = std::chrono::steady_clock;

constexpr auto kPaintTimeout = std::chrono::seconds(30);
// Long enough for what a program does once after showing its window (fonts, the first
// blink of the cursor, answers from the display) to be over before idling is measured.
constexpr auto kSettleTime = std::chrono::seconds(2);
// How often an idle program's threads are looked at. A wake-up, such as drawing the cursor's
// blink with its round trips to the display, takes about a millisecond, and its threads may
// wait a little for the display within it; wake-ups less than this apart may count as one.
constexpr auto kLookPeriod = std::chrono::milliseconds(5);
// How long all the programs watched must have rested for a window to open or close, and how
// long at most to wait for that.
constexpr auto kRestAtEdges = std::chrono::milliseconds(100);
constexpr auto kEdgeWait = std::chrono::seconds(1);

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

// A file descriptor of ours, closed with its owner.
class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(Descriptor &&other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Descriptor &operator=(Descriptor &&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0)
            close(descriptor_);
    }

    bool valid() const { return descriptor_ >= 0; }

    // The whole of a /proc file, as the kernel writes it at this moment; empty when the thread
    // behind it has ended.
    std::string readAgain() const {
        char buffer[8192];
        const ssize_t count = pread(descriptor_, buffer, sizeof buffer, 0);
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
    }

  private:
    int descriptor_;
};

// What a look at a program's threads saw since the one before.
struct Look {
    bool ran = false;  // some thread ran, began or ended
    double sleeps = 0; // times a thread went to sleep of its own accord
};

// A program's threads, watched through /proc without disturbing them. A thread's schedstat
// (its time on a processor and its number of turns there) changes whenever it has run, and is
// cheap to read, so it can be read every few milliseconds; a thread's status, read only once
// it has run, counts the times it went to sleep of its own accord: to wait for a timer, the
// display or another thread.
class ThreadWatch {
  public:
    explicit ThreadWatch(pid_t pid) : pid_(pid) {
        look();
        const auto main = threads_.find(pid);
        if (main == threads_.end() || main->second.turns.rfind("0 0 0", 0) == 0)
            throw std::runtime_error("the kernel keeps no schedstat for the program's threads");
    }
    ThreadWatch(const ThreadWatch &) = delete;
    ThreadWatch &operator=(const ThreadWatch &) = delete;

    Look look() {
        Look seen;
        std::set<pid_t> present;
        const std::string tasks = "/proc/" + std::to_string(pid_) + "/task/";
        for (const auto &task : std::filesystem::directory_iterator(tasks)) {
            const pid_t tid = std::stoi(task.path().filename().string());
            auto known = threads_.find(tid);
            if (known == threads_.end()) {
                Thread thread(tasks + std::to_string(tid), tid == pid_);
                if (!thread.schedstat.valid())
                    continue; // ended between the listing and the opening
                // One that began after the first look has slept only since then.
                if (!first_)
                    thread.counted = 0;
                seen.ran |= !first_;
                seen.sleeps += thread.sleeps - thread.counted;
                known = threads_.emplace(tid, std::move(thread)).first;
            } else if (std::string turns = known->second.schedstat.readAgain();
                       turns != known->second.turns) {
                Thread &thread = known->second;
                thread.turns = std::move(turns);
                const double sleeps = std::max(thread.sleeps, thread.readSleeps());
                seen.ran = true;
                seen.sleeps += sleeps - thread.sleeps;
                thread.sleeps = sleeps;
            }
            present.insert(tid);
        }
        for (auto thread = threads_.begin(); thread != threads_.end();) {
            if (present.contains(thread->first)) {
                ++thread;
                continue;
            }
            ended_[thread->second.name] += thread->second.sleeps - thread->second.counted;
            seen.ran = true;
            thread = threads_.erase(thread);
        }
        first_ = false;
        return seen;
    }

    // Counts the threads' sleeps afresh from here.
    void restart() {
        for (auto &[tid, thread] : threads_)
            thread.counted = thread.sleeps;
        ended_.clear();
    }

    // The times the threads went to sleep since the restart, summed by thread name; the
    // program's first thread is "main", whatever the program is called.
    std::map<std::string, double> sleepsByThread() const {
        std::map<std::string, double> sleeps = ended_;
        for (const auto &[tid, thread] : threads_)
            sleeps[thread.name] += thread.sleeps - thread.counted;
        return sleeps;
    }

  private:
    struct Thread {
        Thread(const std::string &task, bool main)
            : schedstat(open((task + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC)),
              status(open((task + "/status").c_str(), O_RDONLY | O_CLOEXEC)) {
            std::ifstream comm(task + "/comm");
            std::getline(comm, name);
            if (main)
                name = "main";
            turns = schedstat.readAgain();
            sleeps = counted = readSleeps();
        }

        double readSleeps() const {
            const std::string text = status.readAgain();
            const std::string key = "\nvoluntary_ctxt_switches:";
            const std::size_t at = text.find(key);
            return at == std::string::npos ? 0
                                           : std::strtod(text.c_str() + at + key.size(), nullptr);
        }

        Descriptor schedstat;
        Descriptor status;
        std::string name;
        std::string turns;  // schedstat as last read
        double sleeps = 0;  // voluntary switches as last read
        double counted = 0; // voluntary switches at the restart
    };

    pid_t pid_;
    std::map<pid_t, Thread> threads_;
    std::map<std::string, double> ended_; // sleeps of the threads that ended since the restart
    bool first_ = true;
};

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

// What a program did over an idle window.
struct Idle {
    double seconds = 0; // the window's length
    double cpuSeconds = 0;
    // Times the program was woken from rest: a look saw a thread run after one that saw
    // none. The cursor's blink, say, is one wake-up, however many times the program's threads
    // wait for the display and for each other while it is drawn.
    int wakeUps = 0;
    // Each wake-up's sleeps: the times its threads went to sleep of their own accord.
    std::vector<double> sleepsPerWakeUp;
    // All the sleeps in the window, by thread name.
    std::map<std::string, double> sleepsByThread;

    double sleeps() const {
        double total = 0;
        for (const auto &[name, count] : sleepsByThread)
            total += count;
        return total;
    }
};

// A program to watch while idle, and the display it shows on (empty for DISPLAY).
struct Watched {
    std::string program;
    std::string display;
};

// Starts `programs` side by side, brings each into the focus state on its display, and
// measures each over the same window of `seconds` or a little more, so that the machine's load
// falls on all alike. The window opens and closes only while all of them rest, so that it
// never cuts a wake-up in two.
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

    std::vector<std::unique_ptr<ThreadWatch>> watches;
    for (const auto &child : children)
        watches.push_back(std::make_unique<ThreadWatch>(child->pid()));
    std::vector<Clock::time_point> ranLast(children.size(), Clock::now());
    std::vector<Look> looks(children.size());
    Clock::time_point next = Clock::now();
    const auto lookAgain = [&] {
        next = std::max(next + kLookPeriod, Clock::now());
        std::this_thread::sleep_until(next);
        const Clock::time_point now = Clock::now();
        for (std::size_t index = 0; index < children.size(); ++index) {
            looks[index] = watches[index]->look();
            if (looks[index].ran)
                ranLast[index] = now;
        }
    };
    const auto waitForRest = [&](const std::function<void()> &eachLook) {
        const Clock::time_point deadline = Clock::now() + kEdgeWait;
        while (Clock::now() < deadline && std::any_of(ranLast.begin(), ranLast.end(), [](auto ran) {
                   return Clock::now() - ran < kRestAtEdges;
               })) {
            lookAgain();
            eachLook();
        }
    };

    waitForRest([] {});
    std::vector<Idle> idle(children.size());
    std::vector<bool> resting(children.size());
    for (std::size_t index = 0; index < children.size(); ++index) {
        watches[index]->restart();
        idle[index].cpuSeconds = -CpuSeconds(children[index]->pid());
        resting[index] = Clock::now() - ranLast[index] >= kRestAtEdges;
    }
    const Clock::time_point opened = Clock::now();
    const auto count = [&] {
        for (std::size_t index = 0; index < children.size(); ++index) {
            Idle &of = idle[index];
            if (!looks[index].ran) {
                resting[index] = true;
                continue;
            }
            if (resting[index]) {
                ++of.wakeUps;
                of.sleepsPerWakeUp.push_back(0);
            }
            resting[index] = false;
            if (!of.sleepsPerWakeUp.empty())
                of.sleepsPerWakeUp.back() += looks[index].sleeps;
        }
    };
    while (Clock::now() - opened < std::chrono::seconds(seconds)) {
        lookAgain();
        count();
    }
    waitForRest(count);
    const Clock::time_point closed = Clock::now();
    for (std::size_t index = 0; index < children.size(); ++index) {
        idle[index].cpuSeconds += CpuSeconds(children[index]->pid());
        idle[index].seconds = std::chrono::duration<double>(closed - opened).count();
        idle[index].sleepsByThread = watches[index]->sleepsByThread();
    }
    checkFocus();
    return idle;
}

// One program's idle figures over the rounds of one focus state.
struct IdleRounds {
    std::vector<double> seconds, cpu, wakeUps, sleeps;
    std::vector<double> sleepsPerWakeUp; // of every wake-up of every round
    std::vector<std::map<std::string, double>> byThread;

    void add(const Idle &idle) {
        seconds.push_back(idle.seconds);
        cpu.push_back(idle.cpuSeconds);
        wakeUps.push_back(idle.wakeUps);
        sleeps.push_back(idle.sleeps());
        sleepsPerWakeUp.insert(sleepsPerWakeUp.end(), idle.sleepsPerWakeUp.begin(),
                               idle.sleepsPerWakeUp.end());
        byThread.push_back(idle.sleepsByThread);
    }

    // "main 42, QXcbEventQueue 20": the median of each of `threads` over the rounds, the main
    // thread first.
    std::string medianByThread(const std::set<std::string> &threads) const {
        std::vector<std::string> names(threads.begin(), threads.end());
        std::stable_partition(names.begin(), names.end(),
                              [](const std::string &name) { return name == "main"; });
        std::string text;
        for (const std::string &name : names) {
            std::vector<double> counts;
            for (const auto &round : byThread) {
                const auto found = round.find(name);
                counts.push_back(found == round.end() ? 0 : found->second);
            }
            char count[32];
            std::snprintf(count, sizeof count, " %g", Median(counts));
            text += (text.empty() ? "" : ", ") + name + count;
        }
        return text;
    }
};

// `program` - `bare`, round by round.
std::vector<double> Differences(const std::vector<double> &program,
                                const std::vector<double> &bare) {
    std::vector<double> by;
    for (std::size_t round = 0; round < program.size() && round < bare.size(); ++round)
        by.push_back(program[round] - bare[round]);
    return by;
}

// The least the true mean of `differences` can be, at 95 % confidence on one side, from
// Student's t for their number: what the rounds show at the least of a real difference. Two
// equal programs measured on a busy machine differ by a few per cent in either direction from
// round to round; their bound stays at or below zero, and a program that does measurably
// more comes out above it. 0 for fewer than two rounds.
double LowerBoundOfMean(const std::vector<double> &differences) {
    // t at 0.95, one-sided, for 1 to 10 degrees of freedom; beyond them t for 30, a little
    // low for 11 to 29, which only makes the bound a little strict.
    constexpr double kT95[] = {6.314, 2.920, 2.353, 2.132, 2.015,
                               1.943, 1.895, 1.860, 1.833, 1.812};
    const std::size_t count = differences.size();
    if (count < 2)
        return 0;
    double mean = 0;
    for (const double difference : differences)
        mean += difference;
    mean /= static_cast<double>(count);
    double squares = 0;
    for (const double difference : differences)
        squares += (difference - mean) * (difference - mean);
    const double standardError =
        std::sqrt(squares / static_cast<double>(count - 1) / static_cast<double>(count));
    const std::size_t freedom = count - 1;
    const double t = freedom <= std::size(kT95) ? kT95[freedom - 1] : 1.697;
    return mean - t * standardError;
}

// `values` rounded to two decimals, for printing.
std::vector<double> Hundredths(std::vector<double> values) {
    for (double &value : values)
        value = std::round(value * 100) / 100 + 0.0; // no "-0"
    return values;
}

// "+1 0 -2": each round's difference, signed.
std::string EachRound(const std::vector<double> &differences) {
    std::string text;
    for (const double by : differences) {
        char difference[32];
        std::snprintf(difference, sizeof difference, by == 0 ? "%s%g" : "%s%+g",
                      text.empty() ? "" : " ", by);
        text += difference;
    }
    return text;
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
            IdleRounds ofProgram, ofBare;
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
                ofProgram.add(idle[programFirst ? 0 : 1]);
                ofBare.add(idle[programFirst ? 1 : 0]);
            }
            const std::string state = label + (focused ? ", focused" : ", unfocused");
            std::set<std::string> threads;
            for (const IdleRounds *of : {&ofProgram, &ofBare})
                for (const auto &round : of->byThread)
                    for (const auto &[name, count] : round)
                        threads.insert(name);
            std::printf("idle, %s: %d rounds of %.1f s (median), each window opened and closed "
                        "while the programs rest; median %.2f ms CPU for the program, %.2f ms for "
                        "the bare program\n",
                        state.c_str(), rounds, Median(ofProgram.seconds),
                        Median(ofProgram.cpu) * 1e3, Median(ofBare.cpu) * 1e3);
            const std::vector<double> wakeUpDifferences =
                Differences(ofProgram.wakeUps, ofBare.wakeUps);
            std::printf("idle, %s: wake-ups from rest (a thread runs after all rested %lld ms or "
                        "more): median %g for the program, %g for the bare program; program - bare "
                        "in each round: %s\n",
                        state.c_str(), static_cast<long long>(kLookPeriod.count()),
                        Median(ofProgram.wakeUps), Median(ofBare.wakeUps),
                        EachRound(wakeUpDifferences).c_str());
            std::printf("idle, %s: threads' sleeps: median %g (%s) for the program, %g (%s) for "
                        "the bare program; program - bare in each round: %s; per wake-up, median "
                        "over all %zu and %zu wake-ups: %g and %g\n",
                        state.c_str(), Median(ofProgram.sleeps),
                        ofProgram.medianByThread(threads).c_str(), Median(ofBare.sleeps),
                        ofBare.medianByThread(threads).c_str(),
                        EachRound(Differences(ofProgram.sleeps, ofBare.sleeps)).c_str(),
                        ofProgram.sleepsPerWakeUp.size(), ofBare.sleepsPerWakeUp.size(),
                        Median(ofProgram.sleepsPerWakeUp), Median(ofBare.sleepsPerWakeUp));
            std::vector<double> cpuMs = Differences(ofProgram.cpu, ofBare.cpu);
            for (double &difference : cpuMs)
                difference *= 1e3;
            const double leastCpuMs = LowerBoundOfMean(cpuMs);
            std::printf("idle, %s: CPU, program - bare in each round: %s ms; the least real "
                        "difference these rounds show (95 %%, one-sided): %+.3f ms\n",
                        state.c_str(), EachRound(Hundredths(cpuMs)).c_str(), leastCpuMs);
            met &= kt517::bench::ReportFigure("idle CPU, " + state +
                                                  ": program - bare Qt program, least real "
                                                  "difference",
                                              leastCpuMs, Goal::AtMost, 0, "ms");
            met &= kt517::bench::ReportFigure("idle wake-ups, " + state +
                                                  ": program - bare Qt program",
                                              Median(wakeUpDifferences), Goal::AtMost, 0);
            met &= kt517::bench::ReportFigure(
                "idle sleeps per wake-up, " + state + ": program - bare Qt program",
                Median(ofProgram.sleepsPerWakeUp) - Median(ofBare.sleepsPerWakeUp), Goal::AtMost,
                0);
        }
        return met ? 0 : 1;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "startup_driver: %s\n", failure.what());
        return 2;
    }
}
