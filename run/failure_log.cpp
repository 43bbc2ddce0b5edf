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
    if (report.text == failure_) {
        if (!failure_.empty())
            ++failedRuns_;
        return {};
    }
    std::string written;
    if (!failure_.empty()) {
        written = "Run " + std::to_string(runs_) +
                  (report.text.empty() ? " wrote the document again" : " failed in another way") +
                  "; the failure above lasted " + RunCount(failedRuns_) + ".\n";
    }
    written += report.text;
    failure_ = report.text;
    failedRuns_ = 1;
    return written;
}

} // namespace kt517
