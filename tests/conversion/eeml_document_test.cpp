// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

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
// holds, the document must stay well-formed. (The page's bytes as UTF-8, whatever the system
// encoding and the C library's locale, are the run's tests.)
TEST(EemlValueLine, ValueIsMadeSafeForUtf8Xml) {
    struct Case {
        std::string value, line;
    } const cases[] = {
        {"", "      <value></value>"},
        {"99.9", "      <value>99.9</value>"},
        {"ab  ", "      <value>ab  </value>"},
        {"a&b", "      <value>a&amp;b</value>"},
        {"<1>", "      <value>&lt;1&gt;</value>"},
        {"\xc3\xa9t\xc3\xa9", "      <value>\xc3\xa9t\xc3\xa9</value>"}, // valid UTF-8 kept
        {"\x01\t", "      <value>\xef\xbf\xbd\t</value>"}, // no control characters in XML
        {"\xef\xbf\xbe\xef\xbf\xbf",
         "      <value>\xef\xbf\xbd\xef\xbf\xbd</value>"}, // nor non-characters
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(EemlValueLine(c.value), c.line);
    }
}

} // namespace
