// SPDX-License-Identifier: MIT
#include "output_file.h"

#include "child_process.h"
#include "look_alike_names.h"
#include "platform_file.h"
#include "run_error.h"
#include "system_answers.h"
#include "temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kt517::ReplaceOutputFile;
using kt517::RunError;
using kt517::platform::TemporaryName;
using testing::StrEq;
using testing::ThrowsMessage;

namespace fs = std::filesystem;

const std::string kOldDocument = "<?xml version=\"1.0\"?>\r\n<old>previous reading</old>\r\n";
const std::string kNewDocument = std::string("<new>\0binary\rand\nbreaks</new>\r\n", 30);

std::string CreateMessage(const std::string &path, int error) {
    return CannotCreateMessage(path, static_cast<std::uint32_t>(error));
}

struct stat StatusOf(const std::string &path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

unsigned ModeOf(const std::string &path) {
    return StatusOf(path).st_mode & 07777;
}

// What a document written in place over a file of `oldSize` bytes holds: the document, then
// blanks up to the old length; the file is never cut.
std::string InPlace(const std::string &document, std::size_t oldSize) {
    return oldSize > document.size() ? document + std::string(oldSize - document.size(), ' ')
                                     : document;
}

// Where `seen` first differs from `expected`, or empty when they are the same: a failure then
// shows the bytes around it, not two files of many kilobytes whole.
std::string FirstDifference(const std::string &seen, const std::string &expected) {
    if (seen == expected)
        return {};
    const auto at = static_cast<std::size_t>(
        std::mismatch(seen.begin(), seen.end(), expected.begin(), expected.end()).first -
        seen.begin());
    const std::size_t from = at < 8 ? 0 : at - 8;
    return "byte " + std::to_string(at) + " of " + std::to_string(seen.size()) + " (" +
           std::to_string(expected.size()) + " expected): \"" + seen.substr(from, 16) +
           "\" where \"" + expected.substr(from, 16) + "\" was expected";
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
        const auto before = snapshot();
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

    // A first document, made in a child set up as `child` asks when there is one, holds the
    // bytes and has the mode creating it directly gives under each mask.
    void expectTheModesCreationGives(const std::optional<ChildOptions> &child) const {
        const struct Case {
            mode_t umask;
            unsigned mode;
        } cases[] = {{022, 0644}, {027, 0640}, {0, 0666}, {077, 0600}};
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.umask);
            const std::string name = "kt517-" + std::to_string(c.umask) + ".xml";
            UmaskScope scope(c.umask);
            if (child)
                RunInChild(*child, [&] { ReplaceOutputFile(pathOf(name), kNewDocument); });
            else
                ReplaceOutputFile(pathOf(name), kNewDocument);
            EXPECT_EQ(readFile(name), kNewDocument);
            EXPECT_EQ(ModeOf(pathOf(name)), c.mode);
            EXPECT_EQ(::umask(c.umask), c.umask) << "the mask was left changed";
            fs::remove(pathOf(name));
            EXPECT_THAT(names(), testing::IsEmpty());
        }
    }
};

// The tests that make system calls fail in a child process through a filter; skipped where
// the system takes no filter.
class FilteredOutputFileTest : public OutputFileTest {
  protected:
    void SetUp() override {
        OutputFileTest::SetUp();
        if (const std::string missing = SystemCallFiltersMissing(); !missing.empty())
            GTEST_SKIP() << missing;
    }
};

TEST_F(OutputFileTest, NewFileHoldsTheBytesWithTheModeCreationGives) {
    expectTheModesCreationGives(std::nullopt);
}

TEST_F(FilteredOutputFileTest, NewFileMadeFromANamedCopyHasTheModeCreationGives) {
    // A file system without nameless files: the copy is made under a name of its own, and
    // still as creating the document directly would make it, never for its owner alone.
    expectTheModesCreationGives(Failing(FailingCall::kCreateUnnamed, EOPNOTSUPP));
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsPermissionBits) {
    // A mask that would spoil each of these if the bits were only asked for at creation.
    UmaskScope scope(077);
    // Write-only ones too: the temporary file starts readable by its owner. Set-user-id,
    // set-group-id and sticky, which a document has no use for, are dropped.
    const struct Case {
        unsigned mode;
        unsigned kept;
    } cases[] = {{0600, 0600},  {0640, 0640},  {0644, 0644},  {0604, 0604},
                 {0755, 0755},  {0666, 0666},  {0222, 0222},  {0200, 0200},
                 {04755, 0755}, {02755, 0755}, {01644, 0644}, {07777, 0777}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << c.mode);
        writeFile("kt517.xml", kOldDocument);
        fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(c.mode));
        ASSERT_EQ(ModeOf(pathOf("kt517.xml")), c.mode);
        ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);
        EXPECT_EQ(ModeOf(pathOf("kt517.xml")), c.kept);
        fs::permissions(pathOf("kt517.xml"), fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
    }
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsOwnerAndGroup) {
    const passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr)
        GTEST_SKIP() << "only root can hand a file to another user";
    const struct Case {
        const char *name;
        uid_t owner;
        gid_t group;
    } cases[] = {
        {"nobody's", nobody->pw_uid, nobody->pw_gid},
        {"a user's whose ids differ, in another group", kTestUser.user, kWebServer.group},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("kt517.xml", kOldDocument);
        ASSERT_EQ(::chown(pathOf("kt517.xml").c_str(), c.owner, c.group), 0);
        ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);
        const struct stat status = StatusOf(pathOf("kt517.xml"));
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_gid, c.group);
    }
}

TEST_F(OutputFileTest, UserInTheDocumentsGroupKeepsItReadableForTheWebServer) {
    // The user may not give a copy away to the old owner: the document, in the group the user
    // shares with the web server, is written in place and keeps its owner and group.
    if (!CanTakeIdentities())
        GTEST_SKIP() << "only root can run as the test's users";
    writeFile("kt517.xml", kOldDocument);
    ASSERT_EQ(::chown(pathOf("kt517.xml").c_str(), 0, kWebServer.group), 0);
    fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(0660));
    shareFolder(true);
    RunInChild(RunningAs(kTestUser), [&] { ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument); });
    const struct stat status = StatusOf(pathOf("kt517.xml"));
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, kWebServer.group);
    EXPECT_EQ(status.st_mode & 07777, 0660u);
    EXPECT_NO_THROW(RunInChild(RunningAs(kWebServer), [&] {
        if (readFile("kt517.xml") != InPlace(kNewDocument, kOldDocument.size()))
            throw std::runtime_error("the web server cannot read the document");
    }));
}

TEST_F(OutputFileTest, ReplacementThatCannotKeepTheOwnerOrGroupIsWrittenInPlace) {
    if (!CanTakeIdentities())
        GTEST_SKIP() << "only root can run as the test's users";
    // The web server reads the document through its owner or its group; a copy that the user
    // could not give them would shut it out.
    const struct Case {
        const char *name;
        uid_t owner;
        gid_t group;
        unsigned mode;
        bool inPlace;
        // A second name, a hard link: only root is held back by one (see
        // AsRootAFileWithOtherNamesIsWrittenInPlaceOnlyWhereNoOtherUserMayWrite).
        bool secondName = false;
    } cases[] = {
        {"the user's, in a group the user is not in", kTestUser.user, kOtherGroup, 0640, true},
        {"another user's, in the user's own group", kWebServer.user, kTestUser.group, 0660, true},
        {"the user's, in its other group", kTestUser.user, kWebServer.group, 0640, false},
        {"the user's, in its own group", kTestUser.user, kTestUser.group, 0604, false},
        {"the user's, in a group the user is not in, with a second name", kTestUser.user,
         kOtherGroup, 0640, true, true},
    };
    shareFolder(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("kt517.xml", kOldDocument);
        if (c.secondName)
            fs::create_hard_link(pathOf("kt517.xml"), pathOf("elsewhere.xml"));
        ASSERT_EQ(::chown(pathOf("kt517.xml").c_str(), c.owner, c.group), 0);
        fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(c.mode));
        const ino_t oldFile = StatusOf(pathOf("kt517.xml")).st_ino;
        RunInChild(RunningAs(kTestUser),
                   [&] { ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument); });
        const struct stat status = StatusOf(pathOf("kt517.xml"));
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_gid, c.group);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_EQ(status.st_ino == oldFile, c.inPlace);
        EXPECT_EQ(readFile("kt517.xml"),
                  c.inPlace ? InPlace(kNewDocument, kOldDocument.size()) : kNewDocument);
        if (c.secondName) {
            EXPECT_EQ(readFile("elsewhere.xml"), readFile("kt517.xml"));
            EXPECT_THAT(names(), testing::ElementsAre("elsewhere.xml", "kt517.xml"));
            fs::remove(pathOf("elsewhere.xml"));
        } else {
            EXPECT_THAT(names(), testing::ElementsAre("kt517.xml"));
        }
        fs::remove(pathOf("kt517.xml"));
    }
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
    } cases[] = {
        {{{"absolute.xml", pathOf("pages/a.xml")}}, "pages/a.xml"},
        {{{"relative.xml", "pages/b.xml"}}, "pages/b.xml"},
        // A relative text counts from the link's own folder, not from the current one.
        {{{"pages/up.xml", "../c.xml"}}, "c.xml"},
        {{{"chain.xml", "chain-2.xml"}, {"chain-2.xml", "pages/d.xml"}}, "pages/d.xml"},
    };
    std::set<std::string> expectedNames{"pages"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.links.front().first);
        expectedNames.insert(c.file);
        for (const auto &[name, text] : c.links)
            fs::create_symlink(text, pathOf(name));
        writeFile(c.file, kOldDocument);
        // A user's own links; root follows none (see AsRootNoLinkAtTheNameIsFollowed).
        RunInChild(OrdinaryOwnerOf(folder()),
                   [&] { ReplaceOutputFile(pathOf(c.links.front().first), kNewDocument); });
        EXPECT_EQ(readFile(c.file), kNewDocument);
        for (const auto &[name, text] : c.links) {
            EXPECT_EQ(fs::read_symlink(pathOf(name)).string(), text);
            expectedNames.insert(name);
        }
    }
    EXPECT_EQ(names(), expectedNames);
}

TEST_F(OutputFileTest, FolderOfALinkedFileCountsOnlyWhileItHoldsThatFile) {
    // The linked file's folder is opened by the name the system gives for the open file, and
    // a link may have taken a part of that name since: the folder found counts only when the
    // file is still there. The system names a removed file "<name> (deleted)"; a file of that
    // name stands in for whatever a swapped name would lead to.
    namespace platform = kt517::platform;
    fs::create_directory(pathOf("pages"));
    writeFile("pages/kt517.xml", kOldDocument);
    fs::create_symlink("pages/kt517.xml", pathOf("kt517.xml"));
    std::string entry;
    const platform::Result<platform::Folder> folder =
        platform::OpenFolderOf(pathOf("kt517.xml"), entry);
    ASSERT_TRUE(folder);
    const platform::Result<platform::File> file = platform::OpenEntryToWrite(*folder, entry, true);
    ASSERT_TRUE(file);
    std::string linkedEntry;
    const platform::Result<platform::Folder> linked = platform::FolderOf(*file, linkedEntry);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linkedEntry, "kt517.xml");
    // The file's own folder, not the link's, where the entry is the link itself.
    const platform::Result<platform::FileStatus> found =
        platform::StatusOfEntry(*linked, linkedEntry);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isRegular);

    fs::remove(pathOf("pages/kt517.xml"));
    writeFile("pages/kt517.xml (deleted)", kOldDocument);
    const platform::Result<platform::Folder> gone = platform::FolderOf(*file, linkedEntry);
    ASSERT_FALSE(gone) << "the folder was taken for the file's, holding \"" << linkedEntry << "\"";
    EXPECT_EQ(gone.failure().kind, platform::FailureKind::Missing);
}

TEST_F(OutputFileTest, NameInTheRootFolderIsLookedUpThere) {
    // "/proc" is the root folder's entry, never one of the current folder.
    EXPECT_THAT(
        [&] {
            RunInChild({}, [&] {
                if (::chdir(folder().c_str()) != 0)
                    throw std::runtime_error("cannot enter the test's folder");
                ReplaceOutputFile("/proc", kNewDocument);
            });
        },
        ThrowsMessage<RunError>(StrEq(CreateMessage("/proc", EISDIR))));
    EXPECT_THAT(names(), testing::IsEmpty());
}

TEST_F(OutputFileTest, LinksInALoopAreRefused) {
    fs::create_symlink("loop-b.xml", pathOf("loop-a.xml"));
    fs::create_symlink("loop-a.xml", pathOf("loop-b.xml"));
    expectRefused(pathOf("loop-a.xml"), CreateMessage(pathOf("loop-a.xml"), ELOOP));
}

TEST_F(OutputFileTest, LocksOfOtherProcessesDoNotStopTheReplacement) {
    // A reader's shared lock, or a writer's exclusive one: a rename tears nothing they hold.
    for (const int operation : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(operation == LOCK_EX ? "exclusive" : "shared");
        writeFile("kt517.xml", kOldDocument);
        LockedByAnotherProcess holder(pathOf("kt517.xml"), operation);
        ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);
        EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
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

TEST_F(OutputFileTest, FileSizeLimitReachedWhileWritingKeepsTheOldDocument) {
    const rlim_t limit = 4096;
    // The old document is larger than the limit: only the new copy counts against it.
    writeFile("kt517.xml", std::string(3 * limit, 'o'));
    expectRefused(pathOf("kt517.xml"), "Stream write error", std::string(2 * limit, 'n'),
                  FileSizeLimited(limit));
}

TEST_F(FilteredOutputFileTest, NoRoomForTheNewCopyKeepsTheOldDocument) {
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

TEST_F(FilteredOutputFileTest, FailedFlushOfTheNewCopyKeepsTheOldDocument) {
    // Unflushed, the renamed copy could be empty after a power cut.
    for (const bool oldExists : {false, true}) {
        SCOPED_TRACE(oldExists ? "replacing a document" : "making the first one");
        if (oldExists)
            writeFile("kt517.xml", kOldDocument);
        expectRefused(pathOf("kt517.xml"), "Stream write error", kNewDocument,
                      Failing(FailingCall::kSync, EIO));
    }
}

TEST_F(FilteredOutputFileTest, FolderThatTakesNoNewFilesHasAWritableFileWrittenInPlace) {
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    const struct Case {
        const char *name;
        ChildOptions child;
    } cases[] = {
        {"read-only folder", Unprivileged()},
        // An immutable folder refuses new files with EPERM, for root too.
        {"immutable folder", Failing(FailingCall::kCreateNew, EPERM)},
    };
    // Shorter, longer, shorter again: the file is never cut, so it keeps the longest length it
    // has had, with blanks after a shorter document. The blanks over the old tail are written
    // in pieces; the longer document leaves a tail of more than one piece (64 KiB).
    const std::string shorter = kNewDocument;
    const std::string longer = kOldDocument + std::string(70 * 1024, 'l') + "\r\n";
    const struct Run {
        const std::string &document;
        std::size_t length;
    } runs[] = {{shorter, kOldDocument.size()}, {longer, longer.size()}, {shorter, longer.size()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("kt517.xml", kOldDocument);
        fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(0666));
        shareFolder(false);
        const ino_t oldFile = StatusOf(pathOf("kt517.xml")).st_ino;
        for (const Run &run : runs) {
            SCOPED_TRACE(run.document.size());
            RunInChild(c.child, [&] { ReplaceOutputFile(pathOf("kt517.xml"), run.document); });
            EXPECT_EQ(FirstDifference(readFile("kt517.xml"), InPlace(run.document, run.length)),
                      "");
        }
        EXPECT_EQ(StatusOf(pathOf("kt517.xml")).st_ino, oldFile);
        EXPECT_THAT(names(), testing::ElementsAre("kt517.xml"));
        shareFolder(true);
    }
}

TEST_F(FilteredOutputFileTest, FailedFlushInPlaceIsAWriteError) {
    // In place the document is the only copy: that it may not have reached the disk must not
    // pass for success. Blanks, not one byte of the old document, follow the new one.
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
    EXPECT_EQ(readFile("kt517.xml"), InPlace(kNewDocument, kOldDocument.size()));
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

TEST_F(OutputFileTest, FifoWithoutAReaderIsRefusedWithoutWaiting) {
    // Waiting for a reader that never comes would stop this run and every later one for good.
    ASSERT_EQ(::mkfifo(pathOf("kt517.xml").c_str(), 0600), 0);
    EXPECT_THAT(
        [&] {
            RunInChild({}, [&] {
                ::alarm(10); // a run that waits ends without a report, so the test fails
                ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);
            });
        },
        ThrowsMessage<RunError>(StrEq(CreateMessage(pathOf("kt517.xml"), ENXIO))));
    EXPECT_TRUE(S_ISFIFO(StatusOf(pathOf("kt517.xml")).st_mode));
    EXPECT_THAT(names(), testing::ElementsAre("kt517.xml"));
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

TEST_F(OutputFileTest, LinksNotToBeWrittenThroughAreRefused) {
    fs::create_directory(pathOf("pages"));
    ASSERT_EQ(::mkfifo(pathOf("pages/fifo").c_str(), 0600), 0);
    // A reader on the FIFO, so that a write through the link would get through.
    const int reader = ::open(pathOf("pages/fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_symlink("pages/missing.xml", pathOf("dangling.xml"));
    fs::create_symlink("pages/fifo", pathOf("fifo.xml"));
    fs::create_symlink("/dev/null", pathOf("device.xml"));
    const struct Case {
        const char *name;
        int error;
    } cases[] = {
        {"dangling.xml", ENOENT}, // no new file where a link points
        {"fifo.xml", ELOOP},      // nothing but a plain file through a link
        {"device.xml", ELOOP},
    };
    const ChildOptions owner = OrdinaryOwnerOf(folder());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(pathOf(c.name), CreateMessage(pathOf(c.name), c.error), kNewDocument, owner);
    }
    char received;
    EXPECT_EQ(::read(reader, &received, 1), -1) << "the FIFO was written through its link";
    ::close(reader);
}

TEST_F(OutputFileTest, LinkedFileInAFolderThatTakesNoNewFilesIsNotWrittenInPlace) {
    // In a folder that takes no files, what looks like a plain file may be a kernel setting
    // (/sys, /proc); through a link, only a replacement is made.
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    fs::create_directory(pathOf("pages"));
    writeFile("pages/kt517.xml", kOldDocument);
    fs::permissions(pathOf("pages/kt517.xml"), static_cast<fs::perms>(0666));
    fs::permissions(pathOf("pages"), static_cast<fs::perms>(0555));
    fs::create_symlink("pages/kt517.xml", pathOf("kt517.xml"));
    shareFolder(true);
    expectRefused(pathOf("kt517.xml"), CreateMessage(pathOf("kt517.xml"), EACCES), kNewDocument,
                  Unprivileged());
}

TEST_F(OutputFileTest, LinkInASharedStickyFolderIsFollowedOnlyWhereTheKernelsRuleAllows) {
    if (!CanTakeIdentities())
        GTEST_SKIP() << "only root can plant a link as another user";
    // The kernel's rule for shared sticky folders holds whether the kernel guards them or not
    // (fs.protected_symlinks): as for a shell writing through the link, the refusal is "Permission
    // denied" for a user whom the permission bits would let through.
    const struct Case {
        const char *name;
        unsigned folderMode;
        uid_t folderOwner;
        Identity linkOwner;
        bool followed;
    } cases[] = {
        {"another user's, in root's shared sticky folder", 01777, 0, kWebServer, false},
        {"the folder owner's", 01777, kWebServer.user, kWebServer, true},
        {"the user's own", 01777, 0, kTestUser, true},
        {"another user's, in a folder without the sticky bit", 0777, 0, kWebServer, true},
        {"another user's, in a sticky folder that not everyone may write", 01775, 0, kWebServer,
         true},
    };
    fs::create_directory(pathOf("pages"));
    ASSERT_EQ(::chown(pathOf("pages").c_str(), kTestUser.user, kTestUser.group), 0);
    shareFolder(false);
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = "pages/target-" + std::to_string(++number) + ".xml";
        const std::string shared = "shared-" + std::to_string(number);
        writeFile(target, kOldDocument);
        ASSERT_EQ(::chown(pathOf(target).c_str(), kTestUser.user, kTestUser.group), 0);
        fs::create_directory(pathOf(shared));
        ASSERT_EQ(::chown(pathOf(shared).c_str(), c.folderOwner, c.folderOwner), 0);
        fs::permissions(pathOf(shared), static_cast<fs::perms>(c.folderMode));
        const std::string link = shared + "/kt517.xml";
        ASSERT_TRUE(PlantLinkAs(c.linkOwner, pathOf(target), pathOf(link)));
        if (c.followed) {
            RunInChild(RunningAs(kTestUser),
                       [&] { ReplaceOutputFile(pathOf(link), kNewDocument); });
            EXPECT_EQ(readFile(target), kNewDocument);
            EXPECT_EQ(fs::read_symlink(pathOf(link)).string(), pathOf(target));
        } else {
            expectRefused(pathOf(link), CreateMessage(pathOf(link), EACCES), kNewDocument,
                          RunningAs(kTestUser));
        }
    }
}

TEST_F(OutputFileTest, AsRootNoLinkAtTheNameIsFollowed) {
    if (!CanTakeIdentities())
        GTEST_SKIP() << "the case is root's";
    // A file only root may change, a folder another user owns (a web server's, say, neither
    // sticky nor writable by anyone else) and a shared sticky one.
    writeFile("secret.xml", kOldDocument);
    fs::permissions(pathOf("secret.xml"), static_cast<fs::perms>(0600));
    writeFile("plain.xml", kOldDocument);
    ASSERT_TRUE(PlantLinksForRoot(folder(), pathOf("secret.xml"), "kt517.xml", "next.xml"));
    // Root's own links, in root's own folder: one leads on through the other user's folder,
    // where the kernel would follow that user's link just as well.
    fs::create_symlink("web/next.xml", pathOf("chain.xml"));
    fs::create_symlink("plain.xml", pathOf("own.xml"));
    fs::create_symlink("missing.xml", pathOf("dangling.xml"));
    for (const char *name :
         {"web/kt517.xml", "shared/kt517.xml", "chain.xml", "own.xml", "dangling.xml"}) {
        SCOPED_TRACE(name);
        expectRefused(pathOf(name), CreateMessage(pathOf(name), ELOOP));
    }
    // A folder in the path that is a link is the user's choice, and followed.
    fs::create_symlink("web", pathOf("web-link"));
    ReplaceOutputFile(pathOf("web-link/page.xml"), kNewDocument);
    EXPECT_EQ(readFile("web/page.xml"), kNewDocument);
}

TEST_F(FilteredOutputFileTest,
       AsRootAFileWithOtherNamesIsWrittenInPlaceOnlyWhereNoOtherUserMayWrite) {
    if (!CanTakeIdentities())
        GTEST_SKIP() << "the case is root's";
    // The document would be written in place: the folder takes no new files (immutable, say),
    // or a replacement could not be given its access (a share that takes root's rights away);
    // a second name may be a hard link that a user who may write the folder made to a file
    // only root may change.
    const struct Case {
        const char *name;
        uid_t folderOwner;
        unsigned folderMode;
        bool secondName;
        bool written;
    } cases[] = {
        {"another user's folder", kWebServer.user, 0755, true, false},
        {"root's, group may write", 0, 0775, true, false},
        {"root's, anyone may write", 0, 0757, true, false},
        {"root's, only root may write", 0, 0755, true, true},
        {"another user's folder, one name", kWebServer.user, 0755, false, true},
    };
    const struct Reason {
        const char *name;
        ChildOptions child;
    } reasons[] = {
        {"folder takes no new files", Failing(FailingCall::kCreateNew, EPERM)},
        {"access cannot be kept", Failing(FailingCall::kSetAccess, EPERM)},
    };
    for (const Reason &reason : reasons) {
        SCOPED_TRACE(reason.name);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            fs::create_directory(pathOf("web"));
            writeFile("web/kt517.xml", kOldDocument);
            if (c.secondName)
                fs::create_hard_link(pathOf("web/kt517.xml"), pathOf("elsewhere.xml"));
            ASSERT_EQ(::chown(pathOf("web").c_str(), c.folderOwner, c.folderOwner), 0);
            fs::permissions(pathOf("web"), static_cast<fs::perms>(c.folderMode));
            const ino_t oldFile = StatusOf(pathOf("web/kt517.xml")).st_ino;
            if (c.written) {
                RunInChild(reason.child,
                           [&] { ReplaceOutputFile(pathOf("web/kt517.xml"), kNewDocument); });
                EXPECT_EQ(readFile("web/kt517.xml"), InPlace(kNewDocument, kOldDocument.size()));
                EXPECT_EQ(StatusOf(pathOf("web/kt517.xml")).st_ino, oldFile);
            } else {
                expectRefused(pathOf("web/kt517.xml"),
                              CreateMessage(pathOf("web/kt517.xml"), EMLINK), kNewDocument,
                              reason.child);
            }
            fs::remove_all(pathOf("web"));
            fs::remove(pathOf("elsewhere.xml"));
        }
    }
}

TEST_F(OutputFileTest, TwoInstancesReplacingOneDocumentNeverFailEachOther) {
    const std::string documents[] = {kOldDocument, kNewDocument};
    writeFile("kt517.xml", kOldDocument);
    std::vector<pid_t> instances;
    for (int instance = 0; instance < 2; ++instance) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 0;
            for (int run = 0; run < 200 && status == 0; ++run) {
                try {
                    ReplaceOutputFile(pathOf("kt517.xml"), documents[(run + instance) % 2]);
                } catch (const RunError &) {
                    status = 1;
                }
            }
            ::_exit(status);
        }
        instances.push_back(child);
    }
    for (const pid_t child : instances) {
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_THAT(documents, testing::Contains(readFile("kt517.xml")));
    EXPECT_THAT(names(), testing::ElementsAre("kt517.xml"));
}

TEST_F(OutputFileTest, InPlaceWritePastTheFileSizeLimitLeavesTheFileAsItWas) {
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    // Known not to fit before a byte is written, so not even blanks are added. Not one byte may
    // be written at a limit of 0; at 150 the new document would fit in part, over the old one's
    // tail; one byte short of it, all of the document but its last byte would; an old file
    // longer than the limit would take blanks past it.
    const std::string longer = kOldDocument + std::string(150, 'l') + "\r\n";
    const std::string farLonger = kOldDocument + std::string(8000, 'o') + "\r\n";
    const struct Case {
        rlim_t limit;
        const std::string &old;
        const std::string &document;
    } cases[] = {{0, kOldDocument, longer},
                 {150, kOldDocument, longer},
                 {longer.size() - 1, kOldDocument, longer},
                 {4096, farLonger, kNewDocument}};
    shareFolder(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        writeFile("kt517.xml", c.old);
        fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(0666));
        ChildOptions noRoom = Unprivileged();
        noRoom.fileSizeLimit = c.limit;
        EXPECT_THAT(
            [&] {
                RunInChild(noRoom, [&] { ReplaceOutputFile(pathOf("kt517.xml"), c.document); });
            },
            ThrowsMessage<RunError>(StrEq("Stream write error")));
        EXPECT_EQ(readFile("kt517.xml"), c.old);
    }
}

TEST_F(OutputFileTest, InPlaceWriteOverHolesThatDoNotFitLeavesTheFileAndTheFreeSpaceAsTheyWere) {
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    shareFolder(false);
    fs::create_directory(pathOf("small"));
    if (const std::string missing = SmallFileSystemMissing(pathOf("small")); !missing.empty())
        GTEST_SKIP() << missing;
    // A sparse old file at the name, on a file system of 256 KiB: blanks over the whole of one of
    // 16 MiB would fill it long before the end and leave neither document; one of 64 KiB fits.
    const struct Case {
        std::size_t length;
        bool fits;
    } cases[] = {{16 << 20, false}, {64 << 10, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_NO_THROW(RunInChild({}, [&] {
            if (const std::string missing = MountSmallFileSystem(pathOf("small"), 256 << 10);
                !missing.empty())
                throw std::runtime_error(missing);
            writeFile("small/kt517.xml", kOldDocument);
            fs::resize_file(pathOf("small/kt517.xml"), c.length);
            fs::permissions(pathOf("small/kt517.xml"), static_cast<fs::perms>(0666));
            fs::permissions(pathOf("small"), static_cast<fs::perms>(0555));
            const auto freeBlocks = [&] {
                struct statvfs space {};
                if (::statvfs(pathOf("small").c_str(), &space) != 0)
                    throw std::runtime_error("no free space told");
                return space.f_bfree;
            };
            const auto before = freeBlocks();
            std::string failure;
            try {
                RunInChild(Unprivileged(),
                           [&] { ReplaceOutputFile(pathOf("small/kt517.xml"), kNewDocument); });
            } catch (const RunError &error) {
                failure = error.what();
            }
            if (failure != (c.fits ? "" : "Stream write error"))
                throw std::runtime_error("the run ended with \"" + failure + "\"");
            const std::string expected =
                c.fits ? InPlace(kNewDocument, c.length)
                       : kOldDocument + std::string(c.length - kOldDocument.size(), '\0');
            if (readFile("small/kt517.xml") != expected)
                throw std::runtime_error("the file holds something else");
            if (!c.fits && freeBlocks() != before)
                throw std::runtime_error("the free space changed");
        }));
    }
}

TEST_F(OutputFileTest, ReaderOfADocumentWrittenInPlaceNeverMeetsItEmptyOrShort) {
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "no unprivileged user to run as";
    const std::string shorter = std::string(200, 's') + "\r\n";
    const std::string longer = std::string(3000, 'l') + "\r\n";
    writeFile("kt517.xml", longer);
    fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(0666));
    shareFolder(false);

    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        int status = child_detail::Setup(Unprivileged()).empty() ? 0 : 2;
        for (int run = 0; run < 300 && status == 0; ++run) {
            try {
                ReplaceOutputFile(pathOf("kt517.xml"), run % 2 == 0 ? shorter : longer);
            } catch (const RunError &) {
                status = 1;
            }
        }
        ::_exit(status);
    }
    // Reads until after the writer's last run. A read that meets a write halfway may mix the
    // two documents' bytes, but the file is never emptied, cut or grown with NUL bytes: a web
    // server that takes its size before reading it never gives a short answer.
    std::vector<std::size_t> faultySizes;
    int status = -1;
    for (bool last = false; !last;) {
        last = ::waitpid(writer, &status, WNOHANG) == writer;
        const std::string seen = readFile("kt517.xml");
        if (seen.size() != longer.size() || seen.find('\0') != std::string::npos)
            faultySizes.push_back(seen.size());
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_THAT(faultySizes, testing::IsEmpty());
    EXPECT_EQ(readFile("kt517.xml"), longer);
}

TEST_F(FilteredOutputFileTest, LeftoversOfAnEarlierProcessAreRemovedAndNothingElse) {
    const auto age = [&](const std::string &name, int minutes) {
        fs::last_write_time(pathOf(name),
                            fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    };
    // What a run ended halfway really leaves where the file system has no unnamed files.
    EXPECT_THROW(
        RunInChild(KilledAt(FailingCall::kSync, Failing(FailingCall::kCreateUnnamed, EOPNOTSUPP)),
                   [&] { ReplaceOutputFile(pathOf("kt517.xml"), kOldDocument); }),
        ChildKilled);
    ASSERT_EQ(names().size(), 1u) << "the killed run left no temporary file to clear away";
    const std::string leftover = *names().begin();
    age(leftover, 2);

    const bool asRoot = ::geteuid() == 0 && ::getpwnam("nobody") != nullptr;
    const struct Case {
        std::string name;
        int minutesOld;
        bool othersFile;
        bool removed;
        const char *linkTo = nullptr; // a symbolic link to this file, the age being the file's
    } cases[] = {
        {TemporaryName(1), 2, false, true},
        // Maybe another instance's, in progress.
        {TemporaryName(2), 0, false, false},
        {TemporaryName(3), 2, true, false}, // another user's
        {"kt517-Ab3dE6", 2, false, false},
        // A link is never ours to remove, whatever the file it names.
        {TemporaryName(4), 2, false, false, "backup.xml"},
    };
    // Only files: a folder of that name is not ours to remove.
    const std::string folderOfOurName = TemporaryName(5);
    std::set<std::string> expectedNames{"kt517.xml", folderOfOurName};
    for (const Case &c : cases) {
        if (c.othersFile && !asRoot)
            continue;
        const std::string file = c.linkTo != nullptr ? c.linkTo : c.name;
        writeFile(file, "left behind");
        age(file, c.minutesOld);
        if (c.linkTo != nullptr) {
            fs::create_symlink(c.linkTo, pathOf(c.name));
            expectedNames.insert(c.linkTo);
        }
        if (c.othersFile) {
            ASSERT_EQ(::chown(pathOf(c.name).c_str(), ::getpwnam("nobody")->pw_uid, -1), 0);
        }
        if (!c.removed)
            expectedNames.insert(c.name);
    }
    // A user's own files, as old as any leftover, whose names only look like ours.
    for (const LookAlikeName &lookAlike : LookAlikeNamesOf(leftover)) {
        writeFile(lookAlike.name, lookAlike.what);
        age(lookAlike.name, 2);
        expectedNames.insert(lookAlike.name);
    }
    fs::create_directory(pathOf(folderOfOurName));
    age(folderOfOurName, 2);

    ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);

    EXPECT_EQ(names(), expectedNames);
    EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
}

TEST_F(FilteredOutputFileTest, RunEndedAbruptlyLeavesNoTemporaryFile) {
    // Killed while the new copy is forced to disk, the moment a slow disk makes the longest.
    for (const bool oldExists : {false, true}) {
        SCOPED_TRACE(oldExists ? "replacing a document" : "making the first one");
        if (oldExists)
            writeFile("kt517.xml", kOldDocument);
        const auto before = snapshot();
        EXPECT_THROW(RunInChild(KilledAt(FailingCall::kSync),
                                [&] { ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument); }),
                     ChildKilled);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(FilteredOutputFileTest, WithoutNamelessFilesTheNamedCopyIsNeverLeftBehind) {
    const ChildOptions noUnnamed = Failing(FailingCall::kCreateUnnamed, EOPNOTSUPP);
    const struct Case {
        const char *name;
        ChildOptions child;
    } cases[] = {
        // A file system that has no unnamed files: the copy gets a temporary name of its own.
        {"no unnamed files", noUnnamed},
        // A kernel that will not name an open file by its descriptor alone (before 6.10 for
        // every unprivileged user): the unnamed copy is named through /proc.
        {"no naming by descriptor", Failing(FailingCall::kLinkOpenFile, ENOENT)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("kt517.xml", kOldDocument);
        RunInChild(c.child, [&] { ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument); });
        EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
        EXPECT_THAT(names(), testing::ElementsAre("kt517.xml"));
    }
    // A run that fails removes its named copy.
    ChildOptions noRoom = noUnnamed;
    noRoom.fileSizeLimit = 8;
    expectRefused(pathOf("kt517.xml"), "Stream write error", kNewDocument, noRoom);
}

TEST_F(FilteredOutputFileTest, TemporaryFileOfAnotherProcessIsNeverTakenOver) {
    // Forked after a run, processes draw the same temporary names as the one they came from:
    // so two processes are made to meet on one name, as two instances may by chance.
    const std::string others = "<another process's document, longer than this one's/>\r\n";
    writeFile("kt517.xml", kOldDocument);
    fs::create_directory(pathOf("probe"));
    RunInChild(Failing(FailingCall::kCreateUnnamed, EOPNOTSUPP), [&] {
        ReplaceOutputFile(pathOf("kt517.xml"), kOldDocument);
        // One in a folder of its own, to show the name drawn; one leaves its copy beside ours.
        for (const std::string &name : {pathOf("probe/kt517.xml"), pathOf("kt517.xml")}) {
            try {
                RunInChild(KilledAt(FailingCall::kSync), [&] { ReplaceOutputFile(name, others); });
            } catch (const ChildKilled &) {
            }
        }
        ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);
    });
    const std::set<std::string> drawn = names();
    const auto probed = std::find_if(drawn.begin(), drawn.end(), [](const std::string &name) {
        return name.starts_with("probe/");
    });
    ASSERT_NE(probed, drawn.end()) << "no copy was left to show the name drawn";
    const std::string othersCopy = probed->substr(std::string("probe/").size());
    std::set<std::string> left = drawn;
    for (const std::string &name : {std::string("kt517.xml"), std::string("probe"), *probed})
        left.erase(name);
    ASSERT_THAT(left, testing::IsSubsetOf({othersCopy}))
        << "the processes drew different names, so this test no longer makes them meet";
    EXPECT_EQ(readFile(othersCopy), others) << "the other process's copy was taken over";
    EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
}

TEST_F(FilteredOutputFileTest, PermissionsThatCannotBeCopiedHaveTheDocumentWrittenInPlace) {
    // A copy published with the permissions creating it gave would let other users read the
    // document, or lock the web server out; written in place, it keeps its mode and ACL.
    UmaskScope scope(022);
    writeFile("kt517.xml", kOldDocument);
    fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(0600));
    const ChildOptions refused = Failing(FailingCall::kSetAccess, EPERM);
    const auto expectWrittenInPlace = [&](const std::string &document, std::size_t length) {
        const ino_t oldFile = StatusOf(pathOf("kt517.xml")).st_ino;
        const unsigned oldMode = ModeOf(pathOf("kt517.xml"));
        RunInChild(refused, [&] { ReplaceOutputFile(pathOf("kt517.xml"), document); });
        EXPECT_EQ(readFile("kt517.xml"), InPlace(document, length));
        EXPECT_EQ(ModeOf(pathOf("kt517.xml")), oldMode);
        EXPECT_EQ(StatusOf(pathOf("kt517.xml")).st_ino, oldFile);
        EXPECT_THAT(names(), testing::ElementsAre("kt517.xml"));
    };
    expectWrittenInPlace(kNewDocument, kOldDocument.size());
    const char *aclText = "u::rw-,u:nobody:r--,g::---,m::r--,o::---";
    acl_t acl = ::acl_from_text(aclText);
    ASSERT_NE(acl, nullptr);
    const int aclSet = ::acl_set_file(pathOf("kt517.xml").c_str(), ACL_TYPE_ACCESS, acl);
    ::acl_free(acl);
    if (aclSet != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "no ACLs on this file system";
    ASSERT_EQ(aclSet, 0) << std::strerror(errno);
    expectWrittenInPlace(kOldDocument, kOldDocument.size());
    acl_t kept = ::acl_get_file(pathOf("kt517.xml").c_str(), ACL_TYPE_ACCESS);
    ASSERT_NE(kept, nullptr);
    char *keptText = ::acl_to_any_text(kept, nullptr, ',', TEXT_ABBREVIATE);
    EXPECT_STREQ(keptText, aclText);
    ::acl_free(keptText);
    ::acl_free(kept);
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsAclAndExtendedAttributes) {
    writeFile("kt517.xml", kOldDocument);
    fs::permissions(pathOf("kt517.xml"), static_cast<fs::perms>(0600));
    // The web server's user may read the document through an ACL entry of its own.
    const char *aclText = "u::rw-,u:nobody:r--,g::---,m::r--,o::---";
    acl_t acl = ::acl_from_text(aclText);
    ASSERT_NE(acl, nullptr);
    const int aclSet = ::acl_set_file(pathOf("kt517.xml").c_str(), ACL_TYPE_ACCESS, acl);
    ::acl_free(acl);
    if (aclSet != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "no ACLs on this file system";
    ASSERT_EQ(aclSet, 0) << std::strerror(errno);
    const std::string note = "kept";
    if (::setxattr(pathOf("kt517.xml").c_str(), "user.kt517", note.data(), note.size(), 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system: " << std::strerror(errno);

    ReplaceOutputFile(pathOf("kt517.xml"), kNewDocument);

    EXPECT_EQ(readFile("kt517.xml"), kNewDocument);
    acl_t kept = ::acl_get_file(pathOf("kt517.xml").c_str(), ACL_TYPE_ACCESS);
    ASSERT_NE(kept, nullptr);
    char *keptText = ::acl_to_any_text(kept, nullptr, ',', TEXT_ABBREVIATE);
    EXPECT_STREQ(keptText, aclText);
    ::acl_free(keptText);
    ::acl_free(kept);
    std::string value(16, '\0');
    const ssize_t length =
        ::getxattr(pathOf("kt517.xml").c_str(), "user.kt517", value.data(), value.size());
    EXPECT_EQ(value.substr(0, length < 0 ? 0 : static_cast<std::size_t>(length)), note);
    if (::geteuid() == 0 && CanRunUnprivileged()) {
        shareFolder(false);
        EXPECT_NO_THROW(RunInChild(Unprivileged(), [&] {
            if (readFile("kt517.xml") != kNewDocument)
                throw std::runtime_error("the web server's user cannot read the document");
        }));
    }
}

TEST_F(OutputFileTest, EveryNameTheSystemAcceptsIsAccepted) {
    // The temporary file's name must never be the one that is too long; one more is refused
    // (see the file contract tests).
    for (const std::size_t length : {1, 247, 248, 255}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        ReplaceOutputFile(pathOf(name), kNewDocument);
        EXPECT_EQ(readFile(name), kNewDocument);
        EXPECT_THAT(names(), testing::ElementsAre(name));
        fs::remove(pathOf(name));
    }
}

} // namespace
