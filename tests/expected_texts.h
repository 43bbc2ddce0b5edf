// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The texts a run produces, written out whole so that a test compares every byte.

// The document for the value text `value`: eight lines, each ended by CR LF.
inline std::string ExpectedDocument(std::string_view value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<eeml xmlns=\"http://www.eeml.org/xsd/005\">\r\n"
           "  <environment>\r\n"
           "    <data id=\"0\">\r\n"
           "      <value>" +
           std::string(value) +
           "</value>\r\n"
           "    </data>\r\n"
           "  </environment>\r\n"
           "</eeml>\r\n";
}

// What the source pane says when the joined input name `name` names no file.
inline std::string ExpectedNotFoundReport(std::string_view name) {
    return "-------------------------\r\n"
           "****!*!*!*!*!*!*!*!*!****\r\n"
           "\r\n"
           "Could not find a file called...\r\n" +
           std::string(name) +
           "\r\n"
           "... which was specified for input.\r\n";
}
