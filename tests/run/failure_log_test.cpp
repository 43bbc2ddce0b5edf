// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure_log.h"
#include "reported_run.h"

namespace {

using kt517::FailureLog;
using kt517::RunReport;

// Feeds a FailureLog sequences of run reports and compares what it returns after each run with the
// exact text expected. Every case has its own log, while the steps within a case share it, so
// their order matters: a step's text depends on the reports before it. A new failure is returned
// in full, its repeats give an empty string, and the run that ends it gives a note with its
// length.
const RunReport kWritten{};
const RunReport kMissing{RunReport::Outcome::SourceMissing, "Could not find...\n/x\n"};
const RunReport kLocked{RunReport::Outcome::Failed, "Cannot open file \"/x\". Locked.\n"};
// Has the same outcome as kLocked and differs in text alone, so going from one to the other shows
// that a new text counts as a new failure.
const RunReport kFull{RunReport::Outcome::Failed, "Stream write error\n"};

struct Step {
    RunReport report;
    std::string written;
};

struct Case {
    const char *name;
    std::vector<Step> steps;
};

TEST(FailureLogTest, EachFailureIsWrittenOnceAndItsEndIsNoted) {
    // In the lasting failure, runs 2, 3 and 4 fail and run 5 writes, hence "Run 5" and "3 runs".
    // "Again" appears only if an earlier run of the same log wrote the document.
    const Case cases[] = {
        {"runs that succeed say nothing", {{kWritten, ""}, {kWritten, ""}}},
        {"a lasting failure, then the document again",
         {{kWritten, ""},
          {kLocked, kLocked.text},
          {kLocked, ""},
          {kLocked, ""},
          {kWritten, "Run 5 wrote the document again; the failure above lasted 3 runs.\n"},
          {kWritten, ""}}},
        {"a failure at start, then the first document",
         {{kFull, kFull.text},
          {kWritten, "Run 2 wrote the document; the failure above lasted 1 run.\n"}}},
        {"a missing page at start, then the first document and a later failure's end",
         {{kMissing, kMissing.text},
          {kWritten, "Run 2 wrote the document; the failure above lasted 1 run.\n"},
          {kLocked, kLocked.text},
          {kWritten, "Run 4 wrote the document again; the failure above lasted 1 run.\n"}}},
        {"one failure gives way to another",
         {{kMissing, kMissing.text},
          {kMissing, ""},
          {kLocked,
           "Run 3 failed in another way; the failure above lasted 2 runs.\n" + kLocked.text},
          {kFull, "Run 4 failed in another way; the failure above lasted 1 run.\n" + kFull.text},
          {kFull, ""}}},
        {"a failure that comes back is written again",
         {{kLocked, kLocked.text},
          {kWritten, "Run 2 wrote the document; the failure above lasted 1 run.\n"},
          {kLocked, kLocked.text}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        FailureLog log;
        // Only labels the trace: afterRun gets no number, so those in its notes are the log's own
        // count.
        int run = 0;
        for (const Step &step : test.steps) {
            SCOPED_TRACE("run " + std::to_string(++run));
            EXPECT_EQ(log.afterRun(step.report), step.written);
        }
    }
}

} // namespace
