// SPDX-License-Identifier: MIT
// The file layer's contract as a run relies on it, the same on every system: each system
// supplies only its own answers (system_answers.h) and its way of making a case
// (system_cases.h). Cases only one system has are in that system's own tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "output_file.h"
#include "run_error.h"
#include "source_file.h"
#include "system_answers.h"
#include "system_cases.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

using testing::StrEq;
using testing::ThrowsMessage;

constexpr std::size_t kCapacity = 1 << 20;
const std::string kPage = "the page\r\n";
const std::string kOldDocument = "the previous document\r\n";
const std::string kNewDocument = "the new document\r\n";

// The current folder moved to `folder` while the object lives, so that names are relative to
// it, the empty one included.
class InFolder {
  public:
    explicit InFolder(const fs::path &folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;
    ~InFolder() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

class FileContractTest : public TempFolderTest {};

// Each case in a folder of its own that holds the page and the previous document. After the
// failure the message is exact, and the folder is as it was: the previous document byte for
// byte, and nothing left behind.
TEST_F(FileContractTest, AFailedReadOrReplacementChangesNothing) {
    enum class Call { ReadPage, ReplaceDocument };
    struct Case {
        const char *what;
        Call call;
        std::string name; // relative to the case's folder
        std::uint32_t code;
        // Makes the case in the folder given; what it returns is kept up during the call.
        std::function<std::unique_ptr<Holding>(const std::string &)> make;
        bool asUser = false;
    };
    const RefusedName refused = NameTheSystemRefuses();
    const Case cases[] = {
        {"a missing page", Call::ReadPage, "missing.htm", kSystemCodes.missingFile, {}},
        {"a page in a missing folder",
         Call::ReadPage,
         "missing/index.htm",
         kSystemCodes.missingFolder,
         {}},
        {"a page its writer holds", Call::ReadPage, "index.htm", kSystemCodes.heldPage,
         [](const std::string &folder) { return HeldAsByItsWriter(folder + "index.htm"); }},
        {"a document in a missing folder",
         Call::ReplaceDocument,
         "missing/kt517.xml",
         kSystemCodes.missingFolder,
         {}},
        {"a document in a missing folder, named through \".\" and \"..\"",
         Call::ReplaceDocument,
         "./missing/../missing/kt517.xml",
         kSystemCodes.missingFolder,
         {}},
        {"a read-only document", Call::ReplaceDocument, "kt517.xml", kSystemCodes.readOnly,
         [](const std::string &folder) {
             MakeReadOnly(folder, folder + "kt517.xml");
             return nullptr;
         },
         true},
        {"a folder in the document's place", Call::ReplaceDocument, "folder.xml",
         kSystemCodes.folderInPlace,
         [](const std::string &folder) {
             fs::create_directory(folder + "folder.xml");
             std::ofstream(folder + "folder.xml/inside", std::ios::binary) << kOldDocument;
             return nullptr;
         }},
        {"an empty name", Call::ReplaceDocument, "", kSystemCodes.emptyName, {}},
        {"a folder's name, ending in a separator", Call::ReplaceDocument, "pages/",
         kSystemCodes.endsInSeparator,
         [](const std::string &folder) {
             fs::create_directory(folder + "pages");
             return nullptr;
         }},
        {"a name the system refuses", Call::ReplaceDocument, refused.name, refused.code, {}},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asUser && !CanRunAsUser()) {
            ADD_FAILURE() << "no user for whom permissions count to run as";
            continue;
        }
        const std::string folder = pathOf("case-" + std::to_string(++number)) + "/";
        fs::create_directory(folder);
        writeFile("case-" + std::to_string(number) + "/index.htm", kPage);
        writeFile("case-" + std::to_string(number) + "/kt517.xml", kOldDocument);
        std::unique_ptr<Holding> holding;
        if (c.make)
            holding = c.make(folder);
        const auto before = snapshot("case-" + std::to_string(number));
        {
            const InFolder inFolder(folder);
            const std::string path = ExpectedFullPath(c.name);
            const auto call = [&c] {
                if (c.call == Call::ReadPage)
                    kt517::LoadSourceFile(c.name, kCapacity);
                else
                    kt517::ReplaceOutputFile(c.name, kNewDocument);
            };
            const std::string expected = c.call == Call::ReadPage
                                             ? CannotOpenMessage(path, c.code)
                                             : CannotCreateMessage(path, c.code);
            EXPECT_THAT(
                [&] {
                    if (c.asUser)
                        RunAsUser(call);
                    else
                        call();
                },
                ThrowsMessage<kt517::RunError>(StrEq(expected)));
        }
        holding.reset();
        EXPECT_EQ(snapshot("case-" + std::to_string(number)), before);
        EXPECT_EQ(readFile("case-" + std::to_string(number) + "/kt517.xml"), kOldDocument);
        // What the case made read-only goes again with the folder.
        fs::permissions(folder + "kt517.xml", fs::perms::owner_write, fs::perm_options::add);
    }
}

// The message for a failure the program decides itself is made of that failure alone: the
// same whatever failed before it in the process.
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
        EXPECT_THROW(kt517::ReplaceOutputFile(pathOf("missing/kt517.xml"), kNewDocument),
                     kt517::RunError);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = CannotCreateMessage(ExpectedFullPath(c.name), c.code);
        for (const bool afterOthers : {false, true}) {
            SCOPED_TRACE(afterOthers ? "after other failures" : "first");
            if (afterOthers)
                earlierFailures();
            EXPECT_THAT([&] { kt517::ReplaceOutputFile(c.name, kNewDocument); },
                        ThrowsMessage<kt517::RunError>(StrEq(expected)));
        }
    }
}

} // namespace
