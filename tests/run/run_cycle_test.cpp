// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <vector>

#include "expected_texts.h"
#include "memory_window.h"
#include "pane_text.h"
#include "run_cycle.h"
#include "run_error.h"
#include "system_answers.h"
#include "temp_folder.h"

namespace {

using kt517::ProcessSource;
using testing::StrEq;
using testing::ThrowsMessage;

using namespace std::string_literals;

// A page whose line 20 carries `field` at characters 13 to 18, with LF breaks as a
// Unix-made page would have them, or with the breaks given.
std::string Page(const std::string &field, const std::string &lineBreak = "\n") {
    std::string page;
    for (int i = 1; i < 20; ++i)
        page += "<p>line " + std::to_string(i) + "</p>" + lineBreak;
    return page + "Temperature:" + field + lineBreak + "</html>" + lineBreak;
}

class RunCycleTest : public TempFolderTest {
  protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        window.loadPath = folder();
        window.savePath = folder();
    }

    MemoryWindow window;
};

TEST_F(RunCycleTest, ARunConvertsThePageAndWritesTheDocument) {
    writeFile("index.htm", Page("72.5 F"));
    ProcessSource(window);

    const std::string document = ExpectedDocument("22.5");
    EXPECT_EQ(readFile("kt517.xml"), document);
    EXPECT_EQ(window.output, document);
    EXPECT_EQ(window.marker, "xx22.5xx");
    EXPECT_EQ(window.source.substr(0, 17), "<p>line 1</p>\r\n<p");
    EXPECT_EQ(window.runState.sWork, pathOf("kt517.xml"));
    EXPECT_EQ(window.runState.sWork2, "      <value>22.5</value>");
}

// A board without a clock dates its page in 1970; no date range decides whether a page exists.
TEST_F(RunCycleTest, APageOfAnyDateIsRead) {
    using namespace std::chrono;
    const sys_seconds dates[] = {sys_days{1970y / 1 / 1}, sys_days{1979y / 12 / 31} + 23h,
                                 sys_days{2108y / 1 / 1}, sys_days{2200y / 6 / 1}};
    for (const sys_seconds date : dates) {
        SCOPED_TRACE(date.time_since_epoch().count());
        writeFile("index.htm", Page("72.5 F"));
        std::filesystem::last_write_time(pathOf("index.htm"), file_clock::from_sys(date));
        ProcessSource(window);
        EXPECT_EQ(readFile("kt517.xml"), ExpectedDocument("22.5"));
        std::filesystem::remove(pathOf("kt517.xml"));
    }
}

TEST_F(RunCycleTest, AMissingSourceIsReportedInTheSourcePaneAndNothingElseChanges) {
    window.output = "previous document";
    writeFile("kt517.xml", "previous document");
    // No separator is inserted between path and name: a path without its slash names
    // another file.
    window.loadPath = folder().substr(0, folder().size() - 1);
    writeFile("index.htm", Page("72.5 F"));

    ProcessSource(window);
    EXPECT_EQ(window.source, ExpectedNotFoundReport(window.loadPath + "index.htm"));
    EXPECT_EQ(window.output, "previous document");
    EXPECT_EQ(window.marker, "laTmp");
    EXPECT_EQ(readFile("kt517.xml"), "previous document");
}

TEST_F(RunCycleTest, NamesThatAreNotFilesAreReportedAsMissing) {
    std::filesystem::create_directory(pathOf("index.htm"));
    ProcessSource(window);
    EXPECT_EQ(window.source, ExpectedNotFoundReport(pathOf("index.htm")));

    window.loadPath = window.loadFile = "";
    ProcessSource(window);
    EXPECT_EQ(window.source, ExpectedNotFoundReport(""));
    EXPECT_FALSE(fileExists("kt517.xml"));
}

TEST_F(RunCycleTest, ABlankPathMeansTheCurrentDirectory) {
    writeFile("page.htm", Page("98.6 F"));
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder());
    window.loadPath = window.savePath = "";
    window.loadFile = "page.htm";
    window.saveFile = "out.xml";
    ProcessSource(window);
    std::filesystem::current_path(before);
    EXPECT_EQ(readFile("out.xml"), ExpectedDocument("37.0"));
}

TEST_F(RunCycleTest, LineTwentyAfterOddBreaksOrANulIsEmpty) {
    const std::string sources[] = {
        "a\rb\nc\n\rd",
        std::string(Page("72.5 F")).replace(5, 1, 1, '\0'),
    };
    for (const std::string &source : sources) {
        SCOPED_TRACE(testing::PrintToString(source));
        writeFile("index.htm", source);
        ProcessSource(window);
        EXPECT_EQ(readFile("kt517.xml"), ExpectedDocument(""));
        EXPECT_EQ(window.marker, "xxxx");
    }
    EXPECT_EQ(window.source, "<p>li");
}

TEST_F(RunCycleTest, AnUnchangedSourceLeavesThePaneAloneButRewritesTheDocument) {
    // A logger's page has CR LF breaks, which the pane holds as they are; the new reading
    // leaves the page's size as it was.
    for (const std::string lineBreak : {"\n", "\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(lineBreak));
        MemoryWindow fresh;
        fresh.loadPath = fresh.savePath = folder();
        writeFile("index.htm", Page("72.5 F", lineBreak));
        ProcessSource(fresh);
        ASSERT_EQ(fresh.sourceSets, 1);

        writeFile("kt517.xml", "edited by someone else");
        ProcessSource(fresh);
        EXPECT_EQ(fresh.sourceSets, 1);
        EXPECT_EQ(readFile("kt517.xml"), ExpectedDocument("22.5"));

        writeFile("index.htm", Page("98.6 F", lineBreak));
        ProcessSource(fresh);
        EXPECT_EQ(fresh.sourceSets, 2);
        EXPECT_EQ(fresh.source, Page("98.6 F", "\r\n"));
        EXPECT_EQ(readFile("kt517.xml"), ExpectedDocument("37.0"));
        EXPECT_EQ(fresh.output, ExpectedDocument("37.0"));
    }
}

TEST_F(RunCycleTest, ThePageIsShownAgainWhenThePaneNoLongerHoldsIt) {
    const std::string page = Page("72.5 F");
    const std::string text = kt517::PaneTextFromBytes(page);
    struct Case {
        const char *name;
        std::function<void()> between; // what happens to the pane between two runs
        bool refilled;                 // whether the second run has to set the pane again
    };
    const Case cases[] = {
        {"edited by hand", [&] { window.editSource(text + "zz"); }, true},
        // The pane holds the page again, so refilling it would only lose the user's place.
        {"edited back to the page", [&] { window.editSource(text); }, false},
        {"not found in between",
         [&] {
             std::filesystem::rename(pathOf("index.htm"), pathOf("away.htm"));
             ProcessSource(window);
             std::filesystem::rename(pathOf("away.htm"), pathOf("index.htm"));
         },
         true},
    };
    writeFile("index.htm", page);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProcessSource(window);
        c.between();
        const int setsBefore = window.sourceSets;
        ProcessSource(window);
        EXPECT_EQ(window.source, text);
        EXPECT_EQ(window.sourceSets - setsBefore, c.refilled ? 1 : 0);
    }

    // Even a first page of no bytes at all replaces what the pane started with.
    MemoryWindow fresh;
    fresh.loadPath = fresh.savePath = folder();
    writeFile("index.htm", "");
    ProcessSource(fresh);
    EXPECT_EQ(fresh.source, "");
}

TEST_F(RunCycleTest, ComposingTwiceLeavesOneDocument) {
    kt517::ComposeOutput(window, "1.0");
    kt517::ComposeOutput(window, "2.0");
    EXPECT_EQ(window.output, ExpectedDocument("2.0"));
}

// The value comes from an arbitrary page, and the document declares UTF-8: whatever the page
// holds, the document must stay well-formed. The page's bytes are read as UTF-8 whatever the C
// library's locale says, as the panes show them, so each case is tried under every locale
// this machine has of these.
class ValueLineTest : public testing::Test {
  protected:
    void SetUp() override {
        const char *old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

    static std::vector<std::string> locales() {
        std::vector<std::string> found;
        for (const char *name : {"C", "C.UTF-8", "en_US.UTF-8", "en_US.ISO-8859-1",
                                 "de_DE.ISO-8859-1", "de_DE@euro", "ja_JP.EUC-JP"})
            if (std::setlocale(LC_ALL, name) != nullptr)
                found.push_back(name);
        return found;
    }

  private:
    std::string saved_;
};

#ifndef _WIN32
std::string Replacements(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\xef\xbf\xbd";
    return text;
}
#endif

// Plain ASCII, and what XML escapes in it, are the document's own tests.
TEST_F(ValueLineTest, TheValueFromThePageIsMadeSafeForUtf8Xml) {
    struct Case {
        std::string value, line;
    } const cases[] = {
#ifdef _WIN32
        // The ANSI code page of Western Europe, whatever the C library's locale says.
        {"22\xb0"
         "C",
         "      <value>22\xc2\xb0"
         "C</value>"},
        {"\x80\xe9", "      <value>\xe2\x82\xac\xc3\xa9</value>"},
        {"\x01\t", "      <value>\xef\xbf\xbd\t</value>"},
#else
        {"\xc3\xa9t\xc3\xa9", "      <value>\xc3\xa9t\xc3\xa9</value>"}, // valid UTF-8 kept
        {"22\xc2\xb0"
         "C",
         "      <value>22\xc2\xb0"
         "C</value>"}, // as the pane shows it
        {"22\xb0"
         "C",
         "      <value>22\xef\xbf\xbd"
         "C</value>"}, // Latin-1 is not UTF-8
        // An overlong form and a surrogate: one U+FFFD a byte, as the panes show them.
        {"\xc0\xaf\xed\xa0\x80", "      <value>" + Replacements(5) + "</value>"},
        {"\xff", "      <value>\xef\xbf\xbd</value>"},                     // invalid byte
        {"ab\xe2\x82", "      <value>ab\xef\xbf\xbd\xef\xbf\xbd</value>"}, // cut sequence
        {"\x01\t", "      <value>\xef\xbf\xbd\t</value>"},
        {"\xef\xbf\xbe\xef\xbf\xbf",
         "      <value>\xef\xbf\xbd\xef\xbf\xbd</value>"}, // non-characters // no control chars in
                                                           // XML
#endif
    };
    for (const std::string &locale : locales()) {
        SCOPED_TRACE(locale);
        std::setlocale(LC_ALL, locale.c_str());
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.value));
            MemoryWindow window;
            kt517::ComposeOutput(window, c.value);
            EXPECT_EQ(window.runState.sWork2, c.line);
        }
    }
}

TEST_F(RunCycleTest, SavingIntoAMissingFolderFailsButThePaneShowsTheNewDocument) {
    writeFile("index.htm", Page("72.5 F"));
    window.savePath = folder() + "missing/";
    const std::string expected = CannotCreateMessage(ExpectedFullPath(pathOf("missing/kt517.xml")),
                                                     kSystemCodes.missingFolder);
    EXPECT_THAT([&] { ProcessSource(window); }, ThrowsMessage<kt517::RunError>(StrEq(expected)));
    EXPECT_EQ(window.output, ExpectedDocument("22.5"));
    EXPECT_EQ(window.marker, "xx22.5xx");
}

#ifndef _WIN32
// A device and a FIFO by their POSIX names; the Windows file test has its own.
TEST_F(RunCycleTest, APageReachedThroughALinkToADeviceOrFifoPublishesNothing) {
    window.output = "previous document";
    writeFile("kt517.xml", "previous document");
    ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
    for (const std::string &target : {std::string("/dev/null"), pathOf("fifo")}) {
        SCOPED_TRACE(target);
        std::filesystem::remove(pathOf("index.htm"));
        std::filesystem::create_symlink(target, pathOf("index.htm"));
        EXPECT_THAT([&] { ProcessSource(window); },
                    ThrowsMessage<kt517::RunError>(
                        StrEq(CannotOpenMessage(ExpectedFullPath(pathOf("index.htm")), ELOOP))));
        EXPECT_EQ(window.output, "previous document");
        EXPECT_EQ(readFile("kt517.xml"), "previous document");
    }
}
#endif

TEST_F(RunCycleTest, ASourceBeyondThePanesCapacityChangesNothing) {
    writeFile("index.htm", Page("72.5 F"));
    writeFile("kt517.xml", "previous document");
    window.capacity = 100;
    EXPECT_THAT([&] { ProcessSource(window); },
                ThrowsMessage<kt517::RunError>(StrEq("Text exceeds memo capacity")));
    EXPECT_EQ(window.source, "meSource\r\n");
    EXPECT_EQ(window.output, "");
    EXPECT_EQ(readFile("kt517.xml"), "previous document");
}

TEST_F(RunCycleTest, AnOverflowingReadingLoadsTheSourceButComposesNothing) {
    writeFile("index.htm", Page("2E38 F"));
    writeFile("kt517.xml", "previous document");
    window.output = "previous document";
    EXPECT_THAT([&] { ProcessSource(window); },
                ThrowsMessage<kt517::RunError>(StrEq("Floating point overflow")));
    EXPECT_NE(window.source.find("Temperature:2E38 F"), std::string::npos);
    EXPECT_EQ(window.output, "previous document");
    EXPECT_EQ(readFile("kt517.xml"), "previous document");
}

TEST(JoinPath, PutsTheNameRightAfterThePath) {
    EXPECT_EQ(kt517::JoinPath("C:/wamp/www/", "index.htm"), "C:/wamp/www/index.htm");
    EXPECT_EQ(kt517::JoinPath("C:/wamp/www", "index.htm"), "C:/wamp/wwwindex.htm");
    EXPECT_EQ(kt517::JoinPath("", "index.htm"), "index.htm");
    EXPECT_EQ(kt517::JoinPath(" a\\", "b "), " a\\b ");
}

} // namespace
