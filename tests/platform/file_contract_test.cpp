// SPDX-License-Identifier: MIT
// The file layer's contract as the run relies on it, the same on every system: each system
// supplies only its own answers (system_answers.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "file_error.h"
#include "output_file.h"
#include "run_error.h"
#include "source_file.h"
#include "system_answers.h"
#include "temp_folder.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

constexpr std::size_t kCapacity = 1 << 20;

class FileContractTest : public TempFolderTest {};

// The message for a failure the program decides itself is made of that failure alone: the
// same whatever failed before it in the process, and the one the system gives for the name.
TEST_F(FileContractTest, ANameThatNamesNoFileGivesOneMessageWhateverFailedBefore) {
    struct Case {
        const char *what;
        std::string name;
        std::uint32_t code;
    } const cases[] = {
        {"an empty name", "", kSystemCodes.emptyName},
        {"a name ending in a separator", folder(), kSystemCodes.endsInSeparator},
    };
    // Failures of other kinds, each of which the system reports with a code of its own.
    const auto earlierFailures = [this] {
        EXPECT_FALSE(kt517::SourceExists(pathOf("missing/index.htm")));
        EXPECT_THROW(kt517::LoadSourceFile(pathOf("missing/index.htm"), kCapacity),
                     kt517::RunError);
        EXPECT_THROW(kt517::LoadSourceFile(pathOf("index.htm"), kCapacity), kt517::RunError);
        EXPECT_THROW(kt517::ReplaceOutputFile(pathOf("missing/kt517.xml"), "document"),
                     kt517::RunError);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = CannotCreateMessage(kt517::FullPathOf(c.name), c.code);
        for (const bool afterOthers : {false, true}) {
            SCOPED_TRACE(afterOthers ? "after other failures" : "first");
            if (afterOthers)
                earlierFailures();
            EXPECT_THAT([&] { kt517::ReplaceOutputFile(c.name, "document"); },
                        ThrowsMessage<kt517::RunError>(StrEq(expected)));
        }
    }
}

} // namespace
