// SPDX-License-Identifier: MIT
#include "failure_log.h"

namespace kt517 {

namespace {

std::string RunCount(std::uint64_t runs) {
    return std::to_string(runs) + (runs == 1 ? " run" : " runs");
}

} // namespace

std::string FailureLog::afterRun(const RunReport &report) {
    ++runs_;
    // Taken before the update below, so the first run that writes is not called "again".
    const bool wroteBefore = written_;
    written_ = written_ || report.outcome == RunReport::Outcome::Written;
    // Two successes in a row also match here, both texts being empty; only a repeated failure is
    // counted.
    if (report.text == failure_) {
        if (!failure_.empty())
            ++failedRuns_;
        return {};
    }
    std::string written;
    if (!failure_.empty()) {
        const char *end = !report.text.empty() ? " failed in another way"
                          : wroteBefore        ? " wrote the document again"
                                               : " wrote the document";
        // If runs 1 and 2 fail alike and run 3 writes, this says run 3 ended a failure of 2 runs.
        written = "Run " + std::to_string(runs_) + end + "; the failure above lasted " +
                  RunCount(failedRuns_) + ".\n";
    }
    written += report.text;
    failure_ = report.text;
    failedRuns_ = 1;
    return written;
}

} // namespace kt517
