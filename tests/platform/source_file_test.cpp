// SPDX-License-Identifier: MIT
#include "source_file.h"

#include "child_process.h"
#include "run_error.h"
#include "system_answers.h"
#include "temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kt517::LoadSourceFile;
using kt517::RunError;
using kt517::SourceExists;
using testing::StrEq;
using testing::ThrowsMessage;

constexpr std::size_t kRoomy = 1 << 20;

std::string OpenMessage(const std::string &path, int error) {
    return CannotOpenMessage(path, static_cast<std::uint32_t>(error));
}

class SourceFileTest : public TempFolderTest {
  protected:
    // Fails unless nothing holds a lock on the file any more, which also shows that every
    // descriptor the load opened on it is closed again.
    void expectUnlocked(std::string_view name) const {
        const int descriptor = ::open(pathOf(name).c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(descriptor, 0);
        EXPECT_EQ(::flock(descriptor, LOCK_EX | LOCK_NB), 0) << "still locked: " << name;
        ::close(descriptor);
    }

    void makeFifo(std::string_view name) const {
        ASSERT_EQ(::mkfifo(pathOf(name).c_str(), 0600), 0);
    }
};

TEST_F(SourceFileTest, ExistsForEveryEntryButAFolderTakingTheNameLiterally) {
    writeFile("page.htm", "page");
    writeFile("a*b", "star");
    writeFile("a?b", "question mark");
    std::filesystem::create_directory(pathOf("folder"));
    std::filesystem::create_symlink(pathOf("page.htm"), pathOf("link"));
    std::filesystem::create_symlink(pathOf("gone.htm"), pathOf("dangling"));
    std::filesystem::create_symlink(pathOf("folder"), pathOf("folder-link"));
    makeFifo("fifo");

    const struct Case {
        const char *name;
        bool exists;
    } cases[] = {
        {"page.htm", true},   {"missing.htm", false}, {"folder", false},   {"folder/", false},
        {"page.htm/", false}, {"link", true},         {"dangling", false}, {"folder-link", false},
        {"fifo", true},       {"a*b", true},          {"a?b", true},       {"*", false},
        {"?", false},         {"page.*", false},      {"page.ht?", false}, {"a*", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SourceExists(pathOf(c.name)), c.exists);
    }
    EXPECT_FALSE(SourceExists(""));
}

TEST_F(SourceFileTest, ReturnsEveryByteAsStored) {
    std::string everyByte;
    for (int value = 0; value < 256; ++value)
        everyByte.push_back(static_cast<char>(value));
    const std::string contents[] = {
        "",
        "a\rb\nc\n\rd",
        std::string("x\0y\r\n\0", 6),
        everyByte,
        std::string(300000, 'p') + "end", // more than one piece of reading
    };
    for (const std::string &content : contents) {
        SCOPED_TRACE(content.size());
        writeFile("page.htm", content);
        EXPECT_EQ(LoadSourceFile(pathOf("page.htm"), kRoomy), content);
        expectUnlocked("page.htm");
    }
}

TEST_F(SourceFileTest, RefusesMoreBytesThanTheCapacity) {
    const struct Case {
        std::size_t size;
        std::size_t capacity;
        bool fits;
    } cases[] = {
        {0, 0, true},      {1, 0, false},          {100, 100, true},
        {101, 100, false}, {300000, 300000, true}, {300001, 300000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, capacity " << c.capacity);
        const std::string content(c.size, 'x');
        writeFile("page.htm", content);
        if (c.fits)
            EXPECT_EQ(LoadSourceFile(pathOf("page.htm"), c.capacity), content);
        else
            EXPECT_THAT([&] { LoadSourceFile(pathOf("page.htm"), c.capacity); },
                        ThrowsMessage<RunError>(StrEq("Text exceeds memo capacity")));
        expectUnlocked("page.htm");
    }
}

TEST_F(SourceFileTest, RefusesAHugeFileWithoutReadingIt) {
    // A terabyte of holes: reading it, or even a buffer for it, would never end well.
    const std::uintmax_t size = std::uintmax_t{1} << 40;
    writeFile("huge.htm", "");
    std::error_code error;
    std::filesystem::resize_file(pathOf("huge.htm"), size, error);
    if (error)
        GTEST_SKIP() << "no sparse file of " << size << " bytes here: " << error.message();
    EXPECT_THAT([&] { LoadSourceFile(pathOf("huge.htm"), static_cast<std::size_t>(size - 1)); },
                ThrowsMessage<RunError>(StrEq("Text exceeds memo capacity")));
    expectUnlocked("huge.htm");
}

TEST_F(SourceFileTest, FifoIsReadWithoutWaiting) {
    makeFifo("fifo");
    // Nobody writing: the end of the data at once.
    EXPECT_EQ(LoadSourceFile(pathOf("fifo"), kRoomy), "");

    const int writer = ::open(pathOf("fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // A writer with nothing to say yet: a failed read, never a hang.
    EXPECT_THAT([&] { LoadSourceFile(pathOf("fifo"), kRoomy); },
                ThrowsMessage<RunError>(StrEq("Stream read error")));
    // No size to check beforehand: the reading itself stops one byte past the capacity.
    const std::string pending(101, 'x');
    ASSERT_EQ(::write(writer, pending.data(), pending.size()), 101);
    EXPECT_THAT([&] { LoadSourceFile(pathOf("fifo"), 100); },
                ThrowsMessage<RunError>(StrEq("Text exceeds memo capacity")));
    ::close(writer);
}

TEST_F(SourceFileTest, FolderOpenedForReadingGivesReadError) {
    std::filesystem::create_directory(pathOf("folder"));
    EXPECT_THAT([&] { LoadSourceFile(pathOf("folder"), kRoomy); },
                ThrowsMessage<RunError>(StrEq("Stream read error")));
}

TEST_F(SourceFileTest, NamesThatCannotBeOpenedAreRefused) {
    writeFile("page.htm", "page");
    std::filesystem::create_symlink(pathOf("gone.htm"), pathOf("dangling"));
    std::filesystem::create_symlink(pathOf("loop-b"), pathOf("loop-a"));
    std::filesystem::create_symlink(pathOf("loop-a"), pathOf("loop-b"));
    const struct Case {
        const char *name;
        int error;
    } cases[] = {
        {"missing.htm", ENOENT}, {"page.htm/", ENOTDIR}, {"dangling", ENOENT},
        {"loop-a", ELOOP},       {"a*", ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT([&] { LoadSourceFile(pathOf(c.name), kRoomy); },
                    ThrowsMessage<RunError>(StrEq(OpenMessage(pathOf(c.name), c.error))));
    }
}

TEST_F(SourceFileTest, UnreadableFileIsRefused) {
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    writeFile("page.htm", "page");
    std::filesystem::permissions(pathOf("page.htm"), std::filesystem::perms::owner_write);
    std::filesystem::permissions(folder(), static_cast<std::filesystem::perms>(0755));
    EXPECT_THAT(
        [&] { RunInChild(Unprivileged(), [&] { LoadSourceFile(pathOf("page.htm"), kRoomy); }); },
        ThrowsMessage<RunError>(StrEq(OpenMessage(pathOf("page.htm"), EACCES))));
}

TEST_F(SourceFileTest, LinkPlantedByAnotherUserInAStickyFolderIsNotFollowedAsRoot) {
    if (!ProtectedSymlinksOn())
        GTEST_SKIP() << "the kernel follows planted links here (fs.protected_symlinks is 0)";
    writeFile("secret.htm", "root only");
    std::filesystem::permissions(pathOf("secret.htm"), std::filesystem::perms::owner_read);
    std::filesystem::create_directory(pathOf("shared"));
    std::filesystem::permissions(pathOf("shared"), static_cast<std::filesystem::perms>(01777));
    std::filesystem::permissions(folder(), static_cast<std::filesystem::perms>(0755));
    if (!PlantLinkAsNobody(pathOf("secret.htm"), pathOf("shared/index.htm")))
        GTEST_SKIP() << "only root can plant a link as another user";
    // The kernel's rule decides, as it does for a plain shell reading through the link.
    EXPECT_FALSE(SourceExists(pathOf("shared/index.htm")));
    EXPECT_THAT([&] { LoadSourceFile(pathOf("shared/index.htm"), kRoomy); },
                ThrowsMessage<RunError>(StrEq(OpenMessage(pathOf("shared/index.htm"), EACCES))));
}

TEST_F(SourceFileTest, WriterHoldingTheFileKeepsUsOutButOtherReadersDoNot) {
    writeFile("page.htm", "page");
    {
        LockedByAnotherProcess writer(pathOf("page.htm"), LOCK_EX);
        EXPECT_THAT([&] { LoadSourceFile(pathOf("page.htm"), kRoomy); },
                    ThrowsMessage<RunError>(StrEq(OpenMessage(pathOf("page.htm"), EWOULDBLOCK))));
    }
    LockedByAnotherProcess reader(pathOf("page.htm"), LOCK_SH);
    EXPECT_EQ(LoadSourceFile(pathOf("page.htm"), kRoomy), "page");
}

} // namespace
