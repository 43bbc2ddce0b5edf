// SPDX-License-Identifier: MIT
// The Windows file layer against the faults only Windows has: other programs holding the page
// or the document open with their share modes, attributes, names as the system expands them.
// After each failure the previous document is unchanged, byte for byte, and the message is
// exact. The faults every system has are the file contract tests'.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "file_error.h"
#include "held_by_another_program.h"
#include "look_alike_names.h"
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

    // Writes the old document with `attributes` only; whether the system holds them all.
    bool oldDocumentHolds(DWORD attributes) const {
        SetFileAttributesA(documentPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        writeFile("kt517.xml", kOldDocument);
        return SetFileAttributesA(documentPath().c_str(), attributes) &&
               (GetFileAttributesA(documentPath().c_str()) & attributes) == attributes;
    }

    // Replaces the document, which then holds `attributes` still.
    void expectReplacementHolds(DWORD attributes) const {
        kt517::ReplaceOutputFile(documentPath(), kNewDocument);
        EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
        EXPECT_EQ(GetFileAttributesA(documentPath().c_str()) & attributes, attributes);
        expectOnlyTheDocument();
    }
};

// Its writer keeps us out too (see the file contract tests).
TEST_F(WindowsFileTest, ThePageIsReadWhileOthersReadItButNotWhileAReaderSharesNothing) {
    writeFile("index.htm", "line 1\r\nline 2\r\n");
    const std::string page = pathOf("index.htm");
    {
        HeldByAnotherProgram reader("read", "rw", page);
        EXPECT_EQ(kt517::LoadSourceFile(page, kCapacity), "line 1\r\nline 2\r\n");
    }
    HeldByAnotherProgram held("read", "-", page);
    EXPECT_THAT([&] { kt517::LoadSourceFile(page, kCapacity); },
                ThrowsMessage<kt517::RunError>(StrEq(CannotOpen(page, ERROR_SHARING_VIOLATION))));
}

// The failures every system has are the file contract tests'; these are the share modes'.
TEST_F(WindowsFileTest, ProgramsHoldingTheDocumentSharingTooLittleLeaveItAsItWas) {
    struct Case {
        const char *what;
        const char *holderShare; // another program holds the document open with this sharing
        DWORD error;
    };
    const Case cases[] = {
        {"another program holds it open sharing nothing", "-", ERROR_SHARING_VIOLATION},
        {"a reader holds it open without sharing its deletion", "rw", ERROR_ACCESS_DENIED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("kt517.xml", kOldDocument);
        {
            HeldByAnotherProgram holder("read", c.holderShare, documentPath());
            EXPECT_THAT(
                [&] { kt517::ReplaceOutputFile(documentPath(), kNewDocument); },
                ThrowsMessage<kt517::RunError>(StrEq(CannotCreate(documentPath(), c.error))));
        }
        EXPECT_EQ(readFile("kt517.xml"), kOldDocument);
        expectOnlyTheDocument();
    }
}

TEST_F(WindowsFileTest, ADocumentHeldOpenForAMomentIsReplacedOnceItIsLetGo) {
    // As a web server serving the document, or a virus scanner, holds it: briefly. One that
    // shares everything holds up only the move; one that shares nothing, the open before it.
    for (const char *share : {"rwd", "-"}) {
        SCOPED_TRACE(share);
        writeFile("kt517.xml", kOldDocument);
        auto holder = std::make_unique<HeldByAnotherProgram>("read", share, documentPath());
        std::thread letGo([&holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            holder.reset();
        });
        EXPECT_NO_THROW(kt517::ReplaceOutputFile(documentPath(), kNewDocument));
        letGo.join();
        EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
        expectOnlyTheDocument();
    }
}

TEST_F(WindowsFileTest, TheReplacedDocumentKeepsItsAttributes) {
    const struct Case {
        const char *name;
        DWORD attributes;
    } cases[] = {
        {"archive", FILE_ATTRIBUTE_ARCHIVE},
        {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"system", FILE_ATTRIBUTE_SYSTEM},
        {"all three", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(oldDocumentHolds(c.attributes)) << "the system keeps no such attribute";
        expectReplacementHolds(c.attributes);
    }
}

// Apart, since Wine keeps no such attribute on any file.
TEST_F(WindowsFileTest, TheReplacedDocumentStaysOutOfTheContentIndex) {
    if (!oldDocumentHolds(FILE_ATTRIBUTE_NOT_CONTENT_INDEXED))
        GTEST_SKIP() << "the system keeps no \"not content indexed\" attribute here (Wine)";
    expectReplacementHolds(FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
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

// What a run ended halfway leaves, a minute old, is removed; a file of the user's whose name
// only looks like it stays. Names ignore case here, so that each look-alike, some of them one
// leftover's name in other cases, goes into a folder of its own beside another leftover.
TEST_F(WindowsFileTest, LeftoversAreRemovedAndNothingElse) {
    namespace platform = kt517::platform;
    // Names a run may leave, as a replacement draws them: its file has one here from the start.
    const auto drawn = [&] {
        std::string entry;
        const platform::Result<platform::Folder> folder =
            platform::OpenFolderOf(documentPath(), entry);
        const platform::Replacement replacement(*folder);
        std::vector<std::string> names;
        for (const auto &found : std::filesystem::directory_iterator(pathOf("")))
            names.push_back(found.path().filename().string());
        return names.size() == 1 ? names.front() : std::string();
    };
    const std::string leftover = drawn();
    const std::string another = drawn();
    ASSERT_FALSE(leftover.empty()) << "a replacement here has no name to leave";
    ASSERT_NE(another, leftover);
    const auto oldFile = [&](const std::string &name) {
        writeFile(name, "left behind");
        std::filesystem::last_write_time(
            pathOf(name), std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
    };
    int number = 0;
    for (const LookAlikeName &lookAlike : LookAlikeNamesOf(another)) {
        SCOPED_TRACE(lookAlike.what);
        const std::string folder = "case-" + std::to_string(++number) + "/";
        std::filesystem::create_directory(pathOf(folder));
        oldFile(folder + leftover);
        oldFile(folder + lookAlike.name);
        kt517::ReplaceOutputFile(pathOf(folder + "kt517.xml"), kNewDocument);
        std::set<std::string> names;
        for (const auto &found : std::filesystem::directory_iterator(pathOf(folder)))
            names.insert(found.path().filename().string());
        EXPECT_THAT(names, testing::ElementsAre(lookAlike.name, "kt517.xml"));
    }
}

// Before a write in place, whether it fits: a sparse file's holes would take free space, and
// one far longer than the disk has room for is known not to fit before a byte of it is written.
TEST_F(WindowsFileTest, AWriteInPlaceThatTheHolesOfASparseFileWouldNotFitIsKnownBeforehand) {
    namespace platform = kt517::platform;
    ULARGE_INTEGER available{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(pathOf("").c_str(), &available, nullptr, nullptr));
    const std::uint64_t beyond = available.QuadPart + (std::uint64_t{1} << 30);
    writeFile("sparse.xml", kOldDocument);
    writeFile("kt517.xml", kOldDocument);
    HANDLE sparse = CreateFileA(pathOf("sparse.xml").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(sparse, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    DeviceIoControl(sparse, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(beyond);
    const bool grown = SetFilePointerEx(sparse, end, nullptr, FILE_BEGIN) && SetEndOfFile(sparse);
    CloseHandle(sparse);
    if (!grown)
        GTEST_SKIP() << "no sparse file of " << beyond << " bytes here";
    const auto room = [&](const std::string &name, std::uint64_t upTo) {
        std::string entry;
        const platform::Result<platform::Folder> folder =
            platform::OpenFolderOf(pathOf(name), entry);
        const platform::Result<platform::File> file =
            platform::OpenEntryToWrite(*folder, entry, false);
        EXPECT_TRUE(static_cast<bool>(file)) << name;
        return platform::RoomToWrite(*file, upTo);
    };
    const platform::Outcome holes = room("sparse.xml", beyond);
    ASSERT_FALSE(holes);
    EXPECT_EQ(holes.failure().kind, platform::FailureKind::NoRoom);
    EXPECT_TRUE(room("kt517.xml", kOldDocument.size()));
    EXPECT_TRUE(room("kt517.xml", 1 << 20));
}

TEST(SystemErrorText, IsTheSystemsTextWithoutItsEnding) {
    const std::string text =
        kt517::SystemErrorText({kt517::platform::FailureKind::Missing, ERROR_FILE_NOT_FOUND});
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, SystemText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(std::string_view(" .\r\n").find(text.back()), std::string::npos) << text;
}

} // namespace
