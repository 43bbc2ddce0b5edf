// SPDX-License-Identifier: MIT
// The system encoding on Windows: the ANSI code page both ways, by the system's own tables.
// Wine's prefix, as a Western European Windows, has code page 1252.
#include <gtest/gtest.h>

#include <windows.h>

#include "system_encoding.h"

namespace {

TEST(WindowsEncoding, IsTheAnsiCodePage) {
    ASSERT_EQ(GetACP(), 1252u) << "the cases below are for code page 1252";
    EXPECT_FALSE(kt517::platform::SystemEncodingIsUtf8());
    struct Case {
        const char *system, *utf8;
    } const cases[] = {
        {"", ""},
        {"22.5", "22.5"},
        {"22\xb0", "22\xc2\xb0"},           // degree sign
        {"\x80", "\xe2\x82\xac"},           // euro sign, where Latin-1 has a control
        {"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"}, // été
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(kt517::platform::Utf8FromSystemText(c.system), c.utf8);
        EXPECT_EQ(kt517::platform::SystemTextFromUtf8(c.utf8), c.system);
    }
}

TEST(WindowsEncoding, ACharacterWithoutABytesBecomesAQuestionMarkNeverALookAlike) {
    struct Case {
        const char *what, *utf8, *system;
    } const cases[] = {
        // The system's best fit would make these a separator or a drive's colon, and so
        // another path.
        {"fullwidth solidus", "C:\xef\xbc\x8fwww", "C:?www"},
        {"fullwidth reverse solidus", "C:\xef\xbc\xbcwww", "C:?www"},
        {"fullwidth colon", "C\xef\xbc\x9a/www", "C?/www"},
        {"a letter with a macron", "\xc4\x81", "?"},
        {"a character beyond the BMP", "\xf0\x9f\x8c\xa1", "?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kt517::platform::SystemTextFromUtf8(c.utf8), c.system);
    }
}

} // namespace
