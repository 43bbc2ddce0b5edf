// SPDX-License-Identifier: MIT
#include "eeml_document.h"

#include "document_text.h"
#include "pane_text.h"

namespace kt517 {

// Escaping happens at this step, which also turns CR and LF into U+FFFD, so the text cannot break
// the value over several lines.
std::string EemlValueLine(std::string_view valueText) {
    return "      <value>" + XmlTextFromUtf8(valueText) + "</value>";
}

std::string EemlDocument(std::string_view valueLine) {
    std::string document;
    AppendPaneLine(document, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    // The copy is needed because operator+ cannot join a literal and a string_view.
    AppendPaneLine(document, "<eeml xmlns=\"" + std::string(kEemlNamespace) + "\">");
    AppendPaneLine(document, "  <environment>");
    AppendPaneLine(document, R"(    <data id="0">)");
    // Not escaped here, so pass a line from EemlValueLine, not raw text.
    AppendPaneLine(document, valueLine);
    AppendPaneLine(document, "    </data>");
    AppendPaneLine(document, "  </environment>");
    AppendPaneLine(document, "</eeml>");
    return document;
}

} // namespace kt517
