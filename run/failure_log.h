// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "reported_run.h"

namespace kt517 {

// What a program running unattended writes about its runs, so that a failure that comes back
// run after run is written once and a journal does not fill up. A failure unlike the previous
// run's is written whole; the run that ends it, by writing the document or by failing in
// another way, adds one line naming that run and how many runs the failure lasted. A document
// is said to be written "again" only when an earlier run wrote one.
class FailureLog {
  public:
    // The text to write for the run just ended, reported as `report`: lines ended by "\n",
    // or empty when there is nothing new to say. Runs are counted from 1.
    std::string afterRun(const RunReport &report);

    // How many runs have been reported.
    std::uint64_t runs() const { return runs_; }

  private:
    std::uint64_t runs_ = 0;
    std::string failure_; // the text of the failure in progress; empty while runs succeed
    std::uint64_t failedRuns_ = 0;
    bool written_ = false; // whether any run so far wrote the document
};

} // namespace kt517
