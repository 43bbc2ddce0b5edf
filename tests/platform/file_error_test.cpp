// SPDX-License-Identifier: MIT
#include "file_error.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A locale made for the test where the machine has none: German, whose error texts hold
// letters beyond ASCII, in Latin-1.
class Latin1LocaleTest : public TempFolderTest {
  protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // A null locale only asks for the current one. The answer is copied because later
        // setlocale calls may overwrite it, and before any skip, since TearDown runs after a
        // skipped SetUp too.
        const char *old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        const std::string command =
            "localedef -c -i de_DE -f ISO-8859-1 '" + pathOf("de_DE.ISO-8859-1") + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "localedef cannot make a Latin-1 locale here";
        ::setenv("LOCPATH", folder().c_str(), 1);
        ::unsetenv("LANGUAGE");
        // Comes after LOCPATH is set, as the C library looks there when it loads the locale.
        if (std::setlocale(LC_ALL, "de_DE.ISO-8859-1") == nullptr)
            GTEST_SKIP() << "the Latin-1 locale made does not load";
    }
    void TearDown() override {
        std::setlocale(LC_ALL, saved_.c_str());
        ::unsetenv("LOCPATH");
        TempFolderTest::TearDown();
    }

  private:
    std::string saved_;
};

// Latin-1 byte values equal their Unicode code points, so each byte becomes one or two UTF-8 bytes
// without a table.
std::string Utf8FromLatin1(const std::string &latin1) {
    std::string utf8;
    for (const char byte : latin1) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for ASCII below.
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            utf8 += byte;
        } else {
            // The top two bits go in the lead byte, the low six in the next: 0xE4 gives 0xC3 0xA4.
            utf8 += static_cast<char>(0xC0 | (value >> 6));
            utf8 += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return utf8;
}

TEST_F(Latin1LocaleTest, SystemErrorTextIsInTheSystemEncoding) {
    // "No space left on device" has two letters beyond ASCII in German.
    const std::string latin1 = std::strerror(ENOSPC);
    // Plain ASCII reads the same in both encodings, so an untranslated text would prove nothing.
    if (latin1 == "No space left on device")
        GTEST_SKIP() << "the C library's texts are not translated here";
    EXPECT_EQ(kt517::SystemErrorText({kt517::platform::FailureKind::NoRoom, ENOSPC}),
              Utf8FromLatin1(latin1));
}

} // namespace
