// SPDX-License-Identifier: MIT
// The Windows file layer against real faults: other programs holding the page or the document
// open, attributes, folders and names the system refuses. After each failure the previous
// document is unchanged, byte for byte, and the message is exact.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "file_error.h"
#include "held_by_another_program.h"
#include "output_file.h"
#include "platform_file.h"
#include "run_error.h"
#include "source_file.h"
#include "temp_folder.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

constexpr std::size_t kCapacity = 1 << 20;
const std::string kOldDocument = "the previous document\r\n";
const std::string kNewDocument = "the new document\r\n";

// The system's text for `error` as the messages end it: no full stop, blank or line break.
std::string SystemText(DWORD error) {
    char buffer[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, buffer, sizeof buffer, nullptr);
    while (length > 0 && std::string_view(" .\r\n").find(buffer[length - 1]) != std::string::npos)
        --length;
    return std::string(buffer, length);
}

// `path` as the system expands it: separators turned into backslashes.
std::string Expanded(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string CannotOpen(const std::string &path, DWORD error) {
    return "Cannot open file \"" + Expanded(path) + "\". " + SystemText(error);
}

std::string CannotCreate(const std::string &path, DWORD error) {
    return "Cannot create file \"" + Expanded(path) + "\". " + SystemText(error);
}

class WindowsFileTest : public TempFolderTest {
  protected:
    std::string documentPath() const { return pathOf("kt517.xml"); }

    // Nothing but the document is left in the folder: no temporary file stays behind.
    void expectOnlyTheDocument() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(pathOf("")))
            names.push_back(entry.path().filename().string());
        EXPECT_THAT(names, testing::ElementsAre("kt517.xml"));
    }
};

TEST_F(WindowsFileTest, ThePageIsReadWhileOthersReadItButNotWhileAnyoneWritesIt) {
    writeFile("index.htm", "line 1\r\nline 2\r\n");
    const std::string page = pathOf("index.htm");
    {
        HeldByAnotherProgram reader("read", "rw", page);
        EXPECT_EQ(kt517::LoadSourceFile(page, kCapacity), "line 1\r\nline 2\r\n");
    }
    struct Case {
        const char *what, *access, *share;
    };
    for (const Case &holder : {Case{"a writer that shares reading", "write", "r"},
                               Case{"a reader that shares nothing", "read", "-"}}) {
        SCOPED_TRACE(holder.what);
        HeldByAnotherProgram held(holder.access, holder.share, page);
        EXPECT_THAT(
            [&] { kt517::LoadSourceFile(page, kCapacity); },
            ThrowsMessage<kt517::RunError>(StrEq(CannotOpen(page, ERROR_SHARING_VIOLATION))));
    }
}

TEST_F(WindowsFileTest, FailedReplacementsLeaveThePreviousDocumentAsItWas) {
    struct Case {
        const char *what;
        std::string name;              // within the folder
        std::function<void()> prepare; // after the old document is written
        DWORD error;
        const char *holderShare; // another program holds the document open with this sharing
    };
    const Case cases[] = {
        {"the document is read-only", "kt517.xml",
         [this] { SetFileAttributesA(documentPath().c_str(), FILE_ATTRIBUTE_READONLY); },
         ERROR_ACCESS_DENIED, nullptr},
        {"another program holds it open sharing nothing",
         "kt517.xml",
         {},
         ERROR_SHARING_VIOLATION,
         "-"},
        {"a reader holds it open without sharing its deletion",
         "kt517.xml",
         {},
         ERROR_ACCESS_DENIED,
         "rw"},
        {"a folder stands in its place", "folder.xml",
         [this] { std::filesystem::create_directory(pathOf("folder.xml")); }, ERROR_ACCESS_DENIED,
         nullptr},
        {"its folder is missing", "missing/kt517.xml", {}, ERROR_PATH_NOT_FOUND, nullptr},
        {"the system refuses the name", "kt517?.xml", {}, ERROR_INVALID_NAME, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("kt517.xml", kOldDocument);
        if (c.prepare)
            c.prepare();
        const std::string target = pathOf(c.name);
        {
            std::optional<HeldByAnotherProgram> holder;
            if (c.holderShare != nullptr)
                holder.emplace("read", c.holderShare, documentPath());
            EXPECT_THAT([&] { kt517::ReplaceOutputFile(target, kNewDocument); },
                        ThrowsMessage<kt517::RunError>(StrEq(CannotCreate(target, c.error))));
        }
        EXPECT_EQ(readFile("kt517.xml"), kOldDocument);
        SetFileAttributesA(documentPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove(pathOf("folder.xml"));
        expectOnlyTheDocument();
    }
}

TEST_F(WindowsFileTest, ADocumentHeldOpenForAMomentIsReplacedOnceItIsLetGo) {
    writeFile("kt517.xml", kOldDocument);
    // As a web server serving the document, or a virus scanner, holds it: briefly.
    auto server = std::make_unique<HeldByAnotherProgram>("read", "rwd", documentPath());
    std::thread letGo([&server] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.reset();
    });
    EXPECT_NO_THROW(kt517::ReplaceOutputFile(documentPath(), kNewDocument));
    letGo.join();
    EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
    expectOnlyTheDocument();
}

TEST_F(WindowsFileTest, TheReplacedDocumentKeepsItsAttributes) {
    writeFile("kt517.xml", kOldDocument);
    ASSERT_TRUE(SetFileAttributesA(documentPath().c_str(), FILE_ATTRIBUTE_HIDDEN));
    kt517::ReplaceOutputFile(documentPath(), kNewDocument);
    EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
    EXPECT_NE(GetFileAttributesA(documentPath().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(WindowsFileTest, ARelativeNameIsShownAsTheSystemExpandsIt) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(pathOf(""));
    EXPECT_THAT([] { kt517::ReplaceOutputFile("missing/./kt517.xml", kNewDocument); },
                ThrowsMessage<kt517::RunError>(
                    StrEq(CannotCreate(pathOf("missing/kt517.xml"), ERROR_PATH_NOT_FOUND))));
    std::filesystem::current_path(previous);
}

TEST_F(WindowsFileTest, TheExistenceTestTakesTheNameLiterally) {
    writeFile("index.htm", "page");
    std::filesystem::create_directory(pathOf("folder.htm"));
    EXPECT_TRUE(kt517::SourceExists(pathOf("index.htm")));
    for (const char *name : {"*.htm", "index.ht?", "folder.htm", "folder.htm\\", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(kt517::SourceExists(*name == '\0' ? std::string() : pathOf(name)));
    }
}

// Symbolic links cannot be made under Wine, so the rule for a page reached through one is held
// here at the file layer: followed, a name must reach a file on disk, never a device.
TEST_F(WindowsFileTest, APageFollowedMustBeAFileOnDisk) {
    namespace platform = kt517::platform;
    writeFile("index.htm", "page");
    EXPECT_TRUE(static_cast<bool>(platform::OpenToRead(pathOf("index.htm"), true)));
    EXPECT_TRUE(static_cast<bool>(platform::OpenToRead(pathOf("index.htm"), false)));
    // Named directly, a device is read as it always was.
    EXPECT_TRUE(static_cast<bool>(platform::OpenToRead("NUL", false)));
    const platform::Result<platform::File> followed = platform::OpenToRead("NUL", true);
    ASSERT_FALSE(static_cast<bool>(followed));
    EXPECT_EQ(followed.failure(), platform::DecidedFailure(platform::FailureKind::Link));
}

// The write in place claims its room at the far end before it writes from the start, and
// never cuts: both writes go where they are aimed and leave the other bytes alone.
TEST_F(WindowsFileTest, AWriteInPlaceGoesWhereItIsAimed) {
    namespace platform = kt517::platform;
    writeFile("kt517.xml", kOldDocument);
    std::string entry;
    const platform::Result<platform::Folder> folder = platform::OpenFolderOf(documentPath(), entry);
    ASSERT_TRUE(static_cast<bool>(folder));
    const platform::Result<platform::File> file = platform::OpenEntryToWrite(*folder, entry, false);
    ASSERT_TRUE(static_cast<bool>(file));
    const std::string blanks(4, ' ');
    const platform::Result<std::size_t> reserved =
        platform::WriteSomeAt(*file, kOldDocument.size(), blanks.data(), blanks.size());
    ASSERT_TRUE(static_cast<bool>(reserved));
    EXPECT_EQ(*reserved, blanks.size());
    const platform::Result<std::size_t> written =
        platform::WriteSomeAt(*file, 0, kNewDocument.data(), kNewDocument.size());
    ASSERT_TRUE(static_cast<bool>(written));
    EXPECT_EQ(*written, kNewDocument.size());
    EXPECT_EQ(readFile("kt517.xml"),
              kNewDocument + kOldDocument.substr(kNewDocument.size()) + blanks);
}

TEST(SystemErrorText, IsTheSystemsTextWithoutItsEnding) {
    const std::string text =
        kt517::SystemErrorText({kt517::platform::FailureKind::Missing, ERROR_FILE_NOT_FOUND});
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, SystemText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(std::string_view(" .\r\n").find(text.back()), std::string::npos) << text;
}

} // namespace
