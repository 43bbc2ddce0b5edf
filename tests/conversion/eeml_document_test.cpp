// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <clocale>
#include <string>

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
// holds, the document must stay well-formed.
class EemlValueLineTest : public testing::Test {
  protected:
    void SetUp() override {
        const char *old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        if (!std::setlocale(LC_ALL, "C.UTF-8"))
            GTEST_SKIP() << "no UTF-8 locale on this machine";
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

  private:
    std::string saved_;
};

TEST_F(EemlValueLineTest, ValueIsMadeSafeForUtf8Xml) {
    struct Case {
        std::string value, line;
    } const cases[] = {
        {"", "      <value></value>"},
        {"99.9", "      <value>99.9</value>"},
        {"ab  ", "      <value>ab  </value>"},
        {"a&b", "      <value>a&amp;b</value>"},
        {"<1>", "      <value>&lt;1&gt;</value>"},
        {"\xc3\xa9t\xc3\xa9", "      <value>\xc3\xa9t\xc3\xa9</value>"},   // valid UTF-8 kept
        {"\xff", "      <value>\xef\xbf\xbd</value>"},                     // invalid byte
        {"ab\xe2\x82", "      <value>ab\xef\xbf\xbd\xef\xbf\xbd</value>"}, // cut sequence
        {"\x01\t", "      <value>\xef\xbf\xbd\t</value>"},
        {"\xef\xbf\xbe\xef\xbf\xbf",
         "      <value>\xef\xbf\xbd\xef\xbf\xbd</value>"}, // non-characters // no control chars in
                                                           // XML
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(EemlValueLine(c.value), c.line);
    }
}

} // namespace
