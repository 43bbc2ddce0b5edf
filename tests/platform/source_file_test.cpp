// SPDX-License-Identifier: MIT
#include "source_file.h"

#include "child_process.h"
#include "run_error.h"
#include "system_answers.h"
#include "temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using kt517::LoadSourceFile;
using kt517::RunError;
using kt517::SourceExists;
using testing::StrEq;
using testing::ThrowsMessage;

// One mebibyte, 1,048,576 bytes, is more than the largest content loaded with it (300,003 bytes),
// so tests that pass it cannot fail on capacity.
constexpr std::size_t kRoomy = 1 << 20;

// Tests compare the whole text with StrEq, so both the spelling of the path and the errno value
// have to match. Errno values are positive, so the cast keeps them unchanged.
std::string OpenMessage(const std::string &path, int error) {
    return CannotOpenMessage(path, static_cast<std::uint32_t>(error));
}

class SourceFileTest : public TempFolderTest {
  protected:
    // Fails unless nothing holds a lock on the file any more, which also shows that every
    // descriptor the load opened on it is closed again.
    void expectUnlocked(std::string_view name) const {
        // An flock lock belongs to one opening of the file, so this separate open conflicts with a
        // lock left behind even by this same process. O_NONBLOCK keeps the open from waiting
        // should the name be a FIFO without a writer.
        const int descriptor = ::open(pathOf(name).c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(descriptor, 0);
        // LOCK_NB turns a held lock into an immediate failure instead of a wait. EXPECT rather
        // than ASSERT lets the close below run, which also drops the lock just taken.
        EXPECT_EQ(::flock(descriptor, LOCK_EX | LOCK_NB), 0) << "still locked: " << name;
        ::close(descriptor);
    }

    // A failed ASSERT leaves only this helper; the calling test carries on without the FIFO.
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
    // The target is not created, which symlink allows, so the entry itself is there while
    // following it finds nothing.
    std::filesystem::create_symlink(pathOf("gone.htm"), pathOf("dangling"));
    std::filesystem::create_symlink(pathOf("folder"), pathOf("folder-link"));
    makeFifo("fifo");

    // Both "a*b" and "a?b" are on disk, so treating "a*" as a pattern would find a match; taken
    // literally it names nothing. The slash in "page.htm/" asks for a folder, which a plain file
    // is not.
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
    // The counter is an int because a char cannot reach 256, and the loop would then not end.
    for (int value = 0; value < 256; ++value)
        everyByte.push_back(static_cast<char>(value));
    // The explicit length 6 keeps the zero bytes: built from the bare literal, the string would
    // stop at the first one and hold just "x".
    const std::string contents[] = {
        "",
        "a\rb\nc\n\rd",
        std::string("x\0y\r\n\0", 6),
        everyByte,
        std::string(300000, 'p') + "end", // more than one piece of reading
    };
    for (const std::string &content : contents) {
        // The size is traced instead of the content, which holds control bytes and can be very
        // long. The sizes 0, 8, 6, 256 and 300,003 all differ, so each still identifies its case.
        SCOPED_TRACE(content.size());
        writeFile("page.htm", content);
        EXPECT_EQ(LoadSourceFile(pathOf("page.htm"), kRoomy), content);
        expectUnlocked("page.htm");
    }
}

TEST_F(SourceFileTest, RefusesMoreBytesThanTheCapacity) {
    // Capacity is inclusive: 100 bytes fit in 100 and 101 do not, and an empty file fits even in
    // 0. The 300,000 pair repeats the boundary for content that takes more than one piece of
    // reading.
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
        // This runs after refusals too, so the throwing path must release the lock and the
        // descriptor just as the successful one does.
        expectUnlocked("page.htm");
    }
}

TEST_F(SourceFileTest, RefusesAHugeFileWithoutReadingIt) {
    // A terabyte of holes: reading it, or even a buffer for it, would never end well.
    const std::uintmax_t size = std::uintmax_t{1} << 40;
    writeFile("huge.htm", "");
    std::error_code error;
    // The error_code overload reports failure instead of throwing, so a file system that cannot
    // hold such a file leads to the skip below rather than a failed test.
    std::filesystem::resize_file(pathOf("huge.htm"), size, error);
    if (error)
        GTEST_SKIP() << "no sparse file of " << size << " bytes here: " << error.message();
    // With a capacity just one byte short of the size, stopping at the capacity would still mean
    // reading almost the whole terabyte. Only comparing the size first refuses quickly.
    EXPECT_THAT([&] { LoadSourceFile(pathOf("huge.htm"), static_cast<std::size_t>(size - 1)); },
                ThrowsMessage<RunError>(StrEq("Text exceeds memo capacity")));
    expectUnlocked("huge.htm");
}

TEST_F(SourceFileTest, FifoIsReadWithoutWaiting) {
    makeFifo("fifo");
    // Nobody writing: the end of the data at once.
    EXPECT_EQ(LoadSourceFile(pathOf("fifo"), kRoomy), "");

    // O_RDWR opens the FIFO without needing a reader at the other end, where a non-blocking
    // O_WRONLY would fail with ENXIO. While this descriptor stays open the FIFO has a writer, so
    // an empty read reports "no data yet" instead of the end of the data.
    const int writer = ::open(pathOf("fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // A writer with nothing to say yet: a failed read, never a hang.
    EXPECT_THAT([&] { LoadSourceFile(pathOf("fifo"), kRoomy); },
                ThrowsMessage<RunError>(StrEq("Stream read error")));
    // No size to check beforehand: the reading itself stops one byte past the capacity.
    const std::string pending(101, 'x');
    // So small a write goes into the pipe in one piece, and it waits there because this descriptor
    // also holds the read end open.
    ASSERT_EQ(::write(writer, pending.data(), pending.size()), 101);
    EXPECT_THAT([&] { LoadSourceFile(pathOf("fifo"), 100); },
                ThrowsMessage<RunError>(StrEq("Text exceeds memo capacity")));
    ::close(writer);
}

TEST_F(SourceFileTest, FolderOpenedForReadingGivesReadError) {
    std::filesystem::create_directory(pathOf("folder"));
    // Opening a folder read-only succeeds on POSIX systems and the failure comes from the first
    // read, hence the read error and not the "cannot open" text.
    EXPECT_THAT([&] { LoadSourceFile(pathOf("folder"), kRoomy); },
                ThrowsMessage<RunError>(StrEq("Stream read error")));
}

TEST_F(SourceFileTest, NamesThatCannotBeOpenedAreRefused) {
    writeFile("page.htm", "page");
    std::filesystem::create_symlink(pathOf("gone.htm"), pathOf("dangling"));
    // Each link names the other, so resolving either one goes round until the kernel gives up with
    // ELOOP. The first can be made before its target exists.
    std::filesystem::create_symlink(pathOf("loop-b"), pathOf("loop-a"));
    std::filesystem::create_symlink(pathOf("loop-a"), pathOf("loop-b"));
    const struct Case {
        const char *name;
        int error;
    } cases[] = {
        {"page.htm/", ENOTDIR},
        {"dangling", ENOENT},
        {"loop-a", ELOOP},
        {"a*", ENOENT},
    };
    // A user's own links; root follows none (see AsRootNoLinkAtThePageNameIsFollowed).
    const ChildOptions owner = OrdinaryOwnerOf(folder());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The matcher sits outside the child, so the check relies on RunInChild raising the
        // child's RunError again here with its text intact.
        EXPECT_THAT([&] { RunInChild(owner, [&] { LoadSourceFile(pathOf(c.name), kRoomy); }); },
                    ThrowsMessage<RunError>(StrEq(OpenMessage(pathOf(c.name), c.error))));
    }
}

TEST_F(SourceFileTest, PageReachedThroughALinkIsReadOnlyWhenItIsAPlainFile) {
    // Named directly, a FIFO or device is read as it always was (see FifoIsReadWithoutWaiting);
    // through a link, as the document is, nothing but a plain file is.
    writeFile("page.htm", "page");
    makeFifo("fifo");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    // Zeroing the structure supplies the terminator that the copy into sun_path below does not
    // write.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketName = pathOf("socket");
    // The strict comparison leaves room for that terminator. A very long temporary folder path
    // fails here instead of being cut short.
    ASSERT_LT(socketName.size(), sizeof address.sun_path);
    socketName.copy(address.sun_path, socketName.size());
    // Binding is what creates the socket's entry in the folder, giving the link below something to
    // point to.
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    std::filesystem::create_symlink(pathOf("page.htm"), pathOf("to-page"));
    std::filesystem::create_symlink(pathOf("fifo"), pathOf("to-fifo"));
    std::filesystem::create_symlink("/dev/null", pathOf("to-device"));
    std::filesystem::create_symlink(socketName, pathOf("to-socket"));
    // A relative target is resolved from the link's own folder. This makes a chain of two links,
    // where the FIFO at the end decides the outcome.
    std::filesystem::create_symlink("to-fifo", pathOf("to-link-to-fifo"));
    const ChildOptions owner = OrdinaryOwnerOf(folder());
    // A failed expectation would be recorded only in the child process, so a mismatch is thrown to
    // reach the parent.
    RunInChild(owner, [&] {
        if (LoadSourceFile(pathOf("to-page"), kRoomy) != "page")
            throw std::runtime_error("the page was not read through its link");
    });
    // ELOOP is expected although none of these links forms a loop: it is the error reported for a
    // link that is refused.
    for (const char *name : {"to-fifo", "to-device", "to-socket", "to-link-to-fifo"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT([&] { RunInChild(owner, [&] { LoadSourceFile(pathOf(name), kRoomy); }); },
                    ThrowsMessage<RunError>(StrEq(OpenMessage(pathOf(name), ELOOP))));
    }
    ::close(socket);
}

TEST_F(SourceFileTest, PageWhoseLinkIsSwappedMeanwhileIsReadOnlyAsThePlainFileLookedAt) {
    // What a link reaches is looked at, then opened: opened by the name again, a link swapped
    // in between would reach a device after all. Another thread swaps the link at the page's
    // name between one to the page and one to a device for as long as the loads go on; each
    // load gives the page or the refusal, never the device's nothing.
    writeFile("page.htm", "page");
    const std::string page = pathOf("index.htm");
    std::filesystem::create_symlink(pathOf("page.htm"), page);
    const ChildOptions owner = OrdinaryOwnerOf(folder());
    RunInChild(owner, [&] {
        std::atomic<bool> loading{true};
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            const std::string next = pathOf("next.htm");
            for (int swap = 0; loading; ++swap) {
                const std::string target = swap % 2 == 0 ? "/dev/null" : pathOf("page.htm");
                if (::symlink(target.c_str(), next.c_str()) == 0 &&
                    ::rename(next.c_str(), page.c_str()) == 0)
                    ++swaps;
            }
        });
        while (swaps == 0)
            std::this_thread::yield();
        int read = 0;
        int refused = 0;
        std::string other;
        // Enough loads to meet the swaps often, and on until both outcomes have been seen.
        for (int load = 0;
             (load < 5000 || read == 0 || refused == 0) && load < 500000 && other.empty(); ++load) {
            try {
                const std::string bytes = LoadSourceFile(page, kRoomy);
                if (bytes == "page")
                    ++read;
                else
                    other = "read \"" + bytes + "\"";
            } catch (const RunError &error) {
                if (error.what() == OpenMessage(page, ELOOP))
                    ++refused;
                else
                    other = error.what();
            }
        }
        loading = false;
        swapper.join();
        if (!other.empty())
            throw std::runtime_error("a load through the swapped link gave: " + other);
        if (read == 0 || refused == 0)
            throw std::runtime_error("the swaps never met a load: " + std::to_string(read) +
                                     " read, " + std::to_string(refused) + " refused");
    });
}

TEST_F(SourceFileTest, AsRootNoLinkAtThePageNameIsFollowed) {
    if (!CanTakeIdentities())
        GTEST_SKIP() << "the case is root's";
    // A file only root may read, a folder another user owns (neither sticky nor writable by
    // anyone else), a shared sticky one, and root's own links.
    writeFile("secret.htm", "root only");
    std::filesystem::permissions(pathOf("secret.htm"), std::filesystem::perms::owner_read);
    writeFile("page.htm", "page");
    ASSERT_TRUE(PlantLinksForRoot(folder(), pathOf("secret.htm"), "index.htm", "next.htm"));
    std::filesystem::create_symlink("web/next.htm", pathOf("chain.htm"));
    std::filesystem::create_symlink("page.htm", pathOf("own.htm"));
    for (const char *name : {"web/index.htm", "shared/index.htm", "chain.htm", "own.htm"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT([&] { LoadSourceFile(pathOf(name), kRoomy); },
                    ThrowsMessage<RunError>(StrEq(OpenMessage(pathOf(name), ELOOP))));
    }
    // A folder in the path that is a link is the user's choice, and followed.
    std::filesystem::create_symlink(folder(), pathOf("here"));
    EXPECT_EQ(LoadSourceFile(pathOf("here/page.htm"), kRoomy), "page");
}

TEST_F(SourceFileTest, UnreadableFileIsRefused) {
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    writeFile("page.htm", "page");
    // This replaces all the permission bits, leaving mode 0200, which gives nobody a read bit.
    std::filesystem::permissions(pathOf("page.htm"), std::filesystem::perms::owner_write);
    // Other users must be able to pass through the folder, so that EACCES comes from the file
    // itself.
    std::filesystem::permissions(folder(), static_cast<std::filesystem::perms>(0755));
    EXPECT_THAT(
        [&] { RunInChild(Unprivileged(), [&] { LoadSourceFile(pathOf("page.htm"), kRoomy); }); },
        ThrowsMessage<RunError>(StrEq(OpenMessage(pathOf("page.htm"), EACCES))));
}

TEST_F(SourceFileTest, LinkPlantedByAnotherUserInAStickyFolderIsRefusedAsByTheKernel) {
    if (!CanTakeIdentities())
        GTEST_SKIP() << "only root can plant a link as another user";
    writeFile("secret.htm", "the user's own");
    ASSERT_EQ(::chown(pathOf("secret.htm").c_str(), kTestUser.user, kTestUser.group), 0);
    std::filesystem::create_directory(pathOf("shared"));
    std::filesystem::permissions(pathOf("shared"), static_cast<std::filesystem::perms>(01777));
    std::filesystem::permissions(folder(), static_cast<std::filesystem::perms>(0755));
    ASSERT_TRUE(PlantLinkAs(kWebServer, pathOf("secret.htm"), pathOf("shared/index.htm")));
    ASSERT_TRUE(PlantLinkAs(kTestUser, pathOf("secret.htm"), pathOf("shared/own.htm")));
    // The kernel's rule decides, as it does for a plain shell reading through the link, also
    // where the kernel does not guard such folders (fs.protected_symlinks is 0): the user's own
    // link beside it is followed.
    EXPECT_THAT(
        [&] {
            RunInChild(RunningAs(kTestUser), [&] {
                if (!SourceExists(pathOf("shared/own.htm")) ||
                    LoadSourceFile(pathOf("shared/own.htm"), kRoomy) != "the user's own")
                    throw std::runtime_error("the user's own link is not followed");
                if (SourceExists(pathOf("shared/index.htm")))
                    throw std::runtime_error("the planted link counts as a page");
                LoadSourceFile(pathOf("shared/index.htm"), kRoomy);
            });
        },
        ThrowsMessage<RunError>(StrEq(OpenMessage(pathOf("shared/index.htm"), EACCES))));
}

// The page's writer keeps us out (see the file contract tests); its other readers do not.
TEST_F(SourceFileTest, OtherReadersHoldingTheFileDoNotKeepUsOut) {
    writeFile("page.htm", "page");
    // Shared locks coexist, whereas a load that asked for an exclusive one would conflict with
    // this reader.
    LockedByAnotherProcess reader(pathOf("page.htm"), LOCK_SH);
    EXPECT_EQ(LoadSourceFile(pathOf("page.htm"), kRoomy), "page");
}

} // namespace
