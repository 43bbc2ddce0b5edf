// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "eeml_document.h"

namespace {

using kt517::EemlDocument;
using kt517::EemlValueLine;

TEST(EemlDocument, IsTheEightLinesEachEndedByCrLf) {
    EXPECT_EQ(EemlDocument(EemlValueLine("22.5")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<eeml xmlns=\"http://www.eeml.org/xsd/005\">\r\n"
              "  <environment>\r\n"
              "    <data id=\"0\">\r\n"
              "      <value>22.5</value>\r\n"
              "    </data>\r\n"
              "  </environment>\r\n"
              "</eeml>\r\n");
}

// The value comes from an arbitrary page, and the document declares UTF-8: whatever the page
// holds, the document must stay well-formed. The page's bytes are read as UTF-8 whatever the C
// library's locale says, as the panes show them, so each case is tried under every locale
// this machine has of these.
class EemlValueLineTest : public testing::Test {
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

TEST_F(EemlValueLineTest, ValueIsMadeSafeForUtf8Xml) {
    struct Case {
        std::string value, line;
    } const cases[] = {
        {"", "      <value></value>"},
        {"99.9", "      <value>99.9</value>"},
        {"ab  ", "      <value>ab  </value>"},
        {"a&b", "      <value>a&amp;b</value>"},
        {"<1>", "      <value>&lt;1&gt;</value>"},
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
            EXPECT_EQ(EemlValueLine(c.value), c.line);
        }
    }
}

} // namespace
