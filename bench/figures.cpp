// SPDX-License-Identifier: MIT
#include "figures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace kt517::bench {

namespace {

// The console table as usual, keeping each benchmark's medians: its time per iteration and
// its counters.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    // Plain text: the table goes into a log as often as to a terminal.
    MedianReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Single repetitions and other aggregates are passed over. The library computes a
            // median only for repeated benchmarks, so without repetitions the map stays empty.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" ||
                run.error_occurred)
                continue;
            // The function name leaves out any benchmark arguments, so variants of one function
            // would share a key and the last would win.
            const std::string &name = run.run_name.function_name;
            // Dividing by the unit's multiplier gives seconds: 128 in milliseconds becomes 128 /
            // 1000 = 0.128.
            medians_[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto &[counter, value] : run.counters)
                medians_[name + "/" + counter] = value.value;
        }
    }

    const std::map<std::string, double> &medians() const { return medians_; }

  private:
    std::map<std::string, double> medians_;
};

} // namespace

bool ReportFigure(std::string_view name, double measured, Goal goal, double target,
                  std::string_view unit) {
    // Meeting the target exactly counts: 1.2 passes both at most 1.2 and at least 1.2.
    const bool met = goal == Goal::AtMost ? measured <= target : measured >= target;
    std::string suffix;
    if (!unit.empty())
        suffix.append(" ").append(unit);
    // The verdict uses the unrounded value, so 1.20004 prints as 1.2 and still misses a goal of at
    // most 1.2.
    std::printf("RESULT | %.*s | %.4g%s | %s %.4g%s | %s\n", static_cast<int>(name.size()),
                name.data(), measured, suffix.c_str(), goal == Goal::AtMost ? "<=" : ">=", target,
                suffix.c_str(), met ? "PASS" : "MISS");
    std::fflush(stdout);
    return met;
}

std::map<std::string, double> RunForMedians() {
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.medians();
}

// Taken by value, so sorting leaves the caller's order alone.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // For 1, 2, 3, 4 the middle index is 2, giving (2 + 3) / 2 = 2.5; for 1, 3, 5 it is 1, giving
    // 3.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

char **WithRepetitionFlags(int &argc, char **argv) {
    // Static because the returned pointer refers to this storage; another call refills it and can
    // invalidate the earlier pointer.
    static std::vector<char *> arguments;
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    arguments.assign(argv, argv + argc);
    // Goes in after the program name, so `argv` must hold at least that.
    arguments.insert(arguments.begin() + 1, {repetitions, interleaving, aggregates});
    arguments.push_back(nullptr);
    // Leaves out the closing null: two arguments become 2 + 3 + 1 = 6 entries and a count of 5.
    argc = static_cast<int>(arguments.size()) - 1;
    return arguments.data();
}

} // namespace kt517::bench
