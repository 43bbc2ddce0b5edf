// SPDX-License-Identifier: MIT
#include "output_file.h"

#include "child_process.h"
#include "run_error.h"
#include "temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kt517::ReplaceOutputFile;
using kt517::RunError;
using testing::StrEq;
using testing::ThrowsMessage;

namespace fs = std::filesystem;

const std::string kOldDocument = "<?xml version=\"1.0\"?>\r\n<old>previous reading</old>\r\n";
const std::string kNewDocument = std::string("<new>\0binary\rand\nbreaks</new>\r\n", 30);

std::string CreateMessage(const std::string &path, int error) {
    return "Cannot create file \"" + path + "\". " + kt517::SystemErrorText(error);
}

struct stat StatusOf(const std::string &path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

unsigned ModeOf(const std::string &path) {
    return StatusOf(path).st_mode & 07777;
}

// Sets the process's file-creation mask for one test.
class UmaskScope {
  public:
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;
    ~UmaskScope() { ::umask(saved_); }

  private:
    mode_t saved_;
};

class OutputFileTest : public TempFolderTest {
  protected:
    using Snapshot = std::map<std::string, std::string>;

    // Every entry below the folder with its kind, permission bits and content, so that a
    // comparison catches a changed byte, a changed mode and a temporary file left behind.
    Snapshot snapshot() const {
        Snapshot entries;
        addEntries(fs::path(folder()), "", entries);
        return entries;
    }

    // The names in the folder, for the tests that expect a particular set of them.
    std::set<std::string> names() const {
        std::set<std::string> result;
        for (const auto &entry : snapshot())
            result.insert(entry.first);
        return result;
    }

    // Replacing `path` fails with `expected`, and the folder is afterwards as it was before.
    void expectRefused(const std::string &path, const std::string &expected,
                       const std::string &bytes = kNewDocument,
                       const std::optional<ChildOptions> &child = std::nullopt) const {
        const Snapshot before = snapshot();
        const auto replace = [&] { ReplaceOutputFile(path, bytes); };
        EXPECT_THAT(
            [&] {
                if (child)
                    RunInChild(*child, replace);
                else
                    replace();
            },
            ThrowsMessage<RunError>(StrEq(expected)));
        EXPECT_EQ(snapshot(), before);
    }

    // Lets a child running as another user into the folder, with or without write rights.
    void shareFolder(bool writable) const {
        fs::permissions(folder(), static_cast<fs::perms>(writable ? 0777 : 0555));
    }

  private:
    // Walks by hand: the library's walk asks where each link leads and gives up on a loop.
    void addEntries(const fs::path &root, const std::string &prefix, Snapshot &entries) const {
        for (const fs::directory_entry &entry : fs::directory_iterator(root / prefix)) {
            const std::string name = prefix + entry.path().filename().string();
            const struct stat status = StatusOf(entry.path().string());
            std::string description = std::to_string(status.st_mode & 07777) + " ";
            if (S_ISLNK(status.st_mode)) {
                description += "link to " + fs::read_symlink(entry.path()).string();
            } else if (S_ISREG(status.st_mode)) {
                description += "file " + readFile(name);
            } else if (S_ISDIR(status.st_mode)) {
                description += "folder";
                addEntries(root, name + "/", entries);
            } else {
                description += "other";
            }
            entries[name] = description;
        }
    }
};

TEST_F(OutputFileTest, NewFileHoldsTheBytesWithTheModeCreationGives) {
    const struct Case {
        mode_t umask;
        unsigned mode;
    } cases[] = {{022, 0644}, {027, 0640}, {0, 0666}, {077, 0600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.umask);
        const std::string name = "kt517-" + std::to_string(c.umask) + ".xml";
        UmaskScope scope(c.umask);
        ReplaceOutputFile(pathOf(name), kNewDocument);
        EXPECT_EQ(readFile(name), kNewDocument);
        EXPECT_EQ(ModeOf(pathOf(name)), c.mode);
        EXPECT_EQ(::umask(c.umask), c.umask) << "the mask was left changed";
        fs::remove(pathOf(name));
        EXPECT_THAT(names(), testing::IsEmpty());
    }
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsPermissionBits) {
    // A mask that would spoil each of these if the bits were only asked for at creation.
    UmaskScope scope(077);
    // Write-only ones too: the temporary file starts readable by its owner.
    for (const unsigned mode : {0600u, 0640u, 0644u, 0604u, 0755u, 0666u, 0222u, 0200u}) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
        writeFile("kt517.xml", kOldDocument);
        fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(mode));
        ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);
        EXPECT_EQ(ModeOf(pathOf("kt517.xml")), mode);
        fs::permissions(pathOf("kt517.xml"), fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
    }
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsOwner) {
    const passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr)
        GTEST_SKIP() << "only root can hand a file to another user";
    writeFile("kt517.xml", kOldDocument);
    ASSERT_EQ(::chown(pathOf("kt517.xml").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);
    const struct stat status = StatusOf(pathOf("kt517.xml"));
    EXPECT_EQ(status.st_uid, nobody->pw_uid);
    EXPECT_EQ(status.st_gid, nobody->pw_gid);
}

TEST_F(OutputFileTest, OldFileIsReplacedInOneStepNotRewritten) {
    writeFile("kt517.xml", kOldDocument);
    const ino_t oldFile = StatusOf(pathOf("kt517.xml")).st_ino;
    // A reader that opened the file before the replacement goes on reading the old document.
    std::ifstream reader(pathOf("kt517.xml"), std::ios::binary);
    ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), kOldDocument);
    EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
    EXPECT_NE(StatusOf(pathOf("kt517.xml")).st_ino, oldFile);
    EXPECT_THAT(names(), testing::ElementsAre("kt517.xml"));
}

TEST_F(OutputFileTest, SymbolicLinksAreKeptAndTheFileTheyNameReplaced) {
    fs::create_directory(pathOf("pages"));
    const struct Case {
        std::vector<std::pair<std::string, std::string>> links; // name and text, in order
        std::string file;
        bool fileExists;
    } cases[] = {
        {{{"absolute.xml", pathOf("pages/a.xml")}}, "pages/a.xml", true},
        {{{"relative.xml", "pages/b.xml"}}, "pages/b.xml", true},
        // A relative text counts from the link's own folder, not from the current one.
        {{{"pages/up.xml", "../c.xml"}}, "c.xml", true},
        {{{"chain.xml", "chain-2.xml"}, {"chain-2.xml", "pages/d.xml"}}, "pages/d.xml", true},
        {{{"dangling.xml", "pages/e.xml"}}, "pages/e.xml", false},
    };
    std::set<std::string> expectedNames{"pages"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.links.front().first);
        expectedNames.insert(c.file);
        for (const auto &[name, text] : c.links)
            fs::create_symlink(text, pathOf(name));
        if (c.fileExists)
            writeFile(c.file, kOldDocument);
        ReplaceOutputFile(pathOf(c.links.front().first), kNewDocument);
        EXPECT_EQ(readFile(c.file), kNewDocument);
        for (const auto &[name, text] : c.links) {
            EXPECT_EQ(fs::read_symlink(pathOf(name)).string(), text);
            expectedNames.insert(name);
        }
    }
    EXPECT_EQ(names(), expectedNames);
}

TEST_F(OutputFileTest, MissingFolderIsRefused) {
    expectRefused(pathOf("no-such-folder/kt517.xml"),
                  CreateMessage(pathOf("no-such-folder/kt517.xml"), ENOENT));
}

TEST_F(OutputFileTest, FolderInThePlaceOfTheFileIsRefused) {
    fs::create_directory(pathOf("kt517.xml"));
    writeFile("kt517.xml/inside", kOldDocument);
    expectRefused(pathOf("kt517.xml"), CreateMessage(pathOf("kt517.xml"), EISDIR));
}

TEST_F(OutputFileTest, LinksInALoopAreRefused) {
    fs::create_symlink("loop-b.xml", pathOf("loop-a.xml"));
    fs::create_symlink("loop-a.xml", pathOf("loop-b.xml"));
    expectRefused(pathOf("loop-a.xml"), CreateMessage(pathOf("loop-a.xml"), ELOOP));
}

TEST_F(OutputFileTest, FileLockedByAnotherProcessIsRefused) {
    writeFile("kt517.xml", kOldDocument);
    // A reader's shared lock counts as well: it is in the middle of reading the old document.
    for (const int operation : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(operation == LOCK_EX ? "exclusive" : "shared");
        LockedByAnotherProcess holder(pathOf("kt517.xml"), operation);
        expectRefused(pathOf("kt517.xml"), CreateMessage(pathOf("kt517.xml"), EWOULDBLOCK));
    }
}

TEST_F(OutputFileTest, ReadOnlyFolderWithoutTheFileIsRefused) {
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    writeFile("index.htm", "the page");
    shareFolder(false);
    expectRefused(pathOf("kt517.xml"), CreateMessage(pathOf("kt517.xml"), EACCES), kNewDocument,
                  Unprivileged());
}

TEST_F(OutputFileTest, ReadOnlyFileIsRefusedThoughTheFolderIsWritable) {
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    writeFile("kt517.xml", kOldDocument);
    fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(0444));
    shareFolder(true);
    expectRefused(pathOf("kt517.xml"), CreateMessage(pathOf("kt517.xml"), EACCES), kNewDocument,
                  Unprivileged());
}

TEST_F(OutputFileTest, FileSizeLimitReachedWhileWritingKeepsTheOldDocument) {
    const rlim_t limit = 4096;
    // The old document is larger than the limit: only the new copy counts against it.
    writeFile("kt517.xml", std::string(3 * limit, 'o'));
    expectRefused(pathOf("kt517.xml"), "Stream write error", std::string(2 * limit, 'n'),
                  FileSizeLimited(limit));
}

TEST_F(OutputFileTest, NoRoomForTheNewCopyKeepsTheOldDocument) {
    // A disk without a free inode, or a spent quota, refuses the new copy yet still lets the
    // old file be opened and cut; writing it in place would then lose it.
    const struct Case {
        const char *name;
        int error;
    } cases[] = {{"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}};
    writeFile("kt517.xml", kOldDocument);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(pathOf("kt517.xml"), CreateMessage(pathOf("kt517.xml"), c.error),
                      kNewDocument, Failing(FailingCall::kCreateNew, c.error));
    }
}

TEST_F(OutputFileTest, FailedFlushOfTheNewCopyKeepsTheOldDocument) {
    // Unflushed, the renamed copy could be empty after a power cut.
    for (const bool oldExists : {false, true}) {
        SCOPED_TRACE(oldExists ? "replacing a document" : "making the first one");
        if (oldExists)
            writeFile("kt517.xml", kOldDocument);
        expectRefused(pathOf("kt517.xml"), "Stream write error", kNewDocument,
                      Failing(FailingCall::kSync, EIO));
    }
}

TEST_F(OutputFileTest, ReadOnlyFolderWithAWritableFileIsWrittenInPlace) {
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    writeFile("kt517.xml", kOldDocument + "a longer tail than the new document has");
    fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(0666));
    shareFolder(false);
    const ino_t oldFile = StatusOf(pathOf("kt517.xml")).st_ino;
    RunInChild(Unprivileged(), [&] { ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument); });
    EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
    EXPECT_EQ(StatusOf(pathOf("kt517.xml")).st_ino, oldFile);
    EXPECT_THAT(names(), testing::ElementsAre("kt517.xml"));
}

TEST_F(OutputFileTest, FailedFlushInPlaceIsAWriteError) {
    // In place the document is the only copy: that it may not have reached the disk must not
    // pass for success.
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    writeFile("kt517.xml", kOldDocument);
    fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(0666));
    shareFolder(false);
    EXPECT_THAT(
        [&] {
            RunInChild(Failing(FailingCall::kSync, EIO, Unprivileged()),
                       [&] { ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument); });
        },
        ThrowsMessage<RunError>(StrEq("Stream write error")));
    EXPECT_THAT(names(), testing::ElementsAre("kt517.xml"));
}

TEST_F(OutputFileTest, FifoInThePlaceOfTheFileIsWrittenThrough) {
    ASSERT_EQ(::mkfifo(pathOf("kt517.xml").c_str(), 0600), 0);
    const int reader = ::open(pathOf("kt517.xml").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);
    std::string received(kNewDocument.size() + 1, '\0');
    const ssize_t count = ::read(reader, received.data(), received.size());
    ::close(reader);
    EXPECT_EQ(received.substr(0, count < 0 ? 0 : static_cast<std::size_t>(count)), kNewDocument);
    EXPECT_TRUE(S_ISFIFO(StatusOf(pathOf("kt517.xml")).st_mode));
}

TEST_F(OutputFileTest, ReaderAlwaysSeesOneWholeDocument) {
    const std::string shorter = "<short/>\r\n";
    const std::string longer = std::string(20000, 'l') + "\r\n";
    writeFile("kt517.xml", shorter);

    std::atomic<bool> writing{true};
    std::vector<std::size_t> tornSizes;
    std::thread reader([&] {
        // At least one read after the last replacement, however the threads are scheduled.
        bool last = false;
        while (!last) {
            last = !writing.load();
            const std::string seen = readFile("kt517.xml");
            if (seen != shorter && seen != longer)
                tornSizes.push_back(seen.size());
        }
    });
    for (int replacement = 0; replacement < 300; ++replacement)
        ReplaceOutputFile(pathOf("kt517.xml"), replacement % 2 == 0 ? longer : shorter);
    writing = false;
    reader.join();
    EXPECT_THAT(tornSizes, testing::IsEmpty());
    EXPECT_THAT(names(), testing::ElementsAre("kt517.xml"));
}

} // namespace
