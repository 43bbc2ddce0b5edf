// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pane_text.h"

namespace {

using kt517::PaneLine;
using kt517::PaneTextFromBytes;
using kt517::PaneTextMatches;

using namespace std::string_literals;

TEST(PaneTextFromBytes, EveryKindOfBreakBecomesCrLf) {
    struct Case {
        std::string bytes, text;
    } const cases[] = {
        {"", ""},
        {"a", "a"},
        {"a\r\nb", "a\r\nb"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n"},
        {"\n\r", "\r\n\r\n"},   // LF CR is two breaks
        {"\r\r\n", "\r\n\r\n"}, // CR CR LF is two breaks
        {"a\rb\nc\n\rd", "a\r\nb\r\nc\r\n\r\nd"},
        {"\r", "\r\n"},
        {"x\r\n\n", "x\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(PaneTextFromBytes(c.bytes), c.text);
        EXPECT_TRUE(PaneTextMatches(c.bytes, c.text));
    }
}

TEST(PaneTextFromBytes, TextEndsAtTheFirstNul) {
    EXPECT_EQ(PaneTextFromBytes("ab\ncd\0ef\ngh"s), "ab\r\ncd");
    EXPECT_EQ(PaneTextFromBytes("\0abc"s), "");
    EXPECT_EQ(PaneTextFromBytes("a\r\0\nb"s), "a\r\n");
}

TEST(PaneTextFromBytes, HighBytesPassThroughUnchanged) {
    const std::string bytes = "\xff\xfe\x80\xc3\x28\xe2\x82";
    EXPECT_EQ(PaneTextFromBytes(bytes), bytes);
}

TEST(PaneTextMatches, IsFalseForAnyOtherText) {
    // A logger's page with CR LF breaks whose reading changed: the same size, and other bytes
    // a few hundred bytes in.
    std::string page;
    for (int line = 1; line < 20; ++line)
        page += "<p>line " + std::to_string(line) + "</p>\r\n";
    const std::string before = page + "Temperature:72.5 F\r\n</html>\r\n";
    const std::string after = page + "Temperature:98.6 F\r\n</html>\r\n";
    struct Case {
        std::string bytes, text;
    } const cases[] = {
        {"a\nb", "a\nb"},             // a lone LF left as it is
        {"a\nb", "a\r\nc"},           // the same length, another character
        {"72.5 F\r\n", "98.6 F\r\n"}, // CR LF breaks: the same length, another reading
        {"a\r\nb", "a\r\nc"},         // ... differing only in the last byte
        {"a\r\nbc", "ab\r\nc"},       // ... the same bytes, the break elsewhere
        {after, before},
        {"72.5 F\n", "98.6 F\r\n"}, // a widened break, the same length, another reading
        {"a\nb", "a\r\nb\r\n"},     // a break more
        {"a\r\nb", "a\r\n"},        // a character less
        {"a\rb\n", "a\r\nb\n\r"},
        {"ab\0c"s, "ab\0c"s}, // the text ends at the NUL
        {"", "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes) + " " + testing::PrintToString(c.text));
        EXPECT_FALSE(PaneTextMatches(c.bytes, c.text));
    }
    EXPECT_TRUE(PaneTextMatches("ab\0c\nd"s, "ab"));
}

TEST(PaneLine, CountsLinesFromZeroAndIsEmptyPastTheEnd) {
    const std::string text = "a\r\nb\r\nc\r\n\r\nd";
    const std::vector<std::string> lines = {"a", "b", "c", "", "d", "", ""};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PaneLine(text, i), lines[i]);
    }
    EXPECT_EQ(PaneLine("", 0), "");
    EXPECT_EQ(PaneLine("a\r\n", 1), "");
}

TEST(AppendPaneLine, AddsTheLineAndItsBreak) {
    std::string text;
    kt517::AppendPaneLine(text, "one");
    kt517::AppendPaneLine(text, "");
    EXPECT_EQ(text, "one\r\n\r\n");
}

} // namespace
