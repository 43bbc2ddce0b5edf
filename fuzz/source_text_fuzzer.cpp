// SPDX-License-Identifier: MIT
// Takes the fuzzer's bytes as a source file's content along the path to the document: line
// breaks normalised into the source pane, the reading extracted from line 20 and the document
// composed. Whatever the bytes, the pane holds only CR LF breaks, a reading is either a value
// text or the overflow failure, and the document has its eight lines with a well-formed line 5.

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "eeml_document.h"
#include "memory_window.h"
#include "number_reader.h"
#include "pane_text.h"
#include "reading_extraction.h"
#include "run_cycle.h"
#include "run_error.h"

namespace {

constexpr std::string_view kBreak = "\r\n";
constexpr std::string_view kValueStart = "      <value>";
constexpr std::string_view kValueEnd = "</value>";
constexpr std::size_t kValueLine = 4; // line 5, counted from 0

void Require(bool condition, const char *what) {
    if (condition)
        return;
    std::fprintf(stderr, "source text: %s\n", what);
    std::abort();
}

std::string WithoutBreakBytes(std::string_view text) {
    std::string kept;
    for (const char c : text)
        if (c != '\r' && c != '\n')
            kept += c;
    return kept;
}

// Every CR is followed by LF and every LF follows a CR.
bool OnlyFullBreaks(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

void CheckPaneText(std::string_view bytes, std::string_view text) {
    Require(text.find('\0') == std::string_view::npos, "the pane holds a NUL");
    Require(OnlyFullBreaks(text), "the pane holds a lone CR or LF");
    Require(WithoutBreakBytes(text) == WithoutBreakBytes(bytes.substr(0, bytes.find('\0'))),
            "the pane's characters other than breaks differ from the file's");
    Require(kt517::PaneTextFromBytes(text) == text, "normalising the pane's text changes it");
}

// The lines of `text`, which must end in a break; no CR or LF may stand inside a line.
std::vector<std::string_view> DocumentLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(kBreak);
        Require(end != std::string_view::npos, "the document's last line has no CR LF");
        const std::string_view line = text.substr(0, end);
        Require(line.find_first_of(kBreak) == std::string_view::npos,
                "a document line holds a lone CR or LF");
        lines.push_back(line);
        text.remove_prefix(end + kBreak.size());
    }
    return lines;
}

// A character that XML 1.0 allows in text.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes `text` as strict UTF-8 (shortest forms only, no surrogates) and requires every
// character to be one that XML allows.
void CheckUtf8XmlChars(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else {
            Require(false, "line 5 holds a byte that starts no UTF-8 sequence");
        }
        Require(i + length <= text.size(), "line 5 ends inside a UTF-8 sequence");
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            Require((next & 0xC0) == 0x80, "line 5 holds a UTF-8 sequence cut short");
            c = (c << 6) | (next & 0x3F);
        }
        Require(c >= least, "line 5 holds an overlong UTF-8 sequence");
        Require(IsXmlChar(c), "line 5 holds a character XML does not allow");
        i += length;
    }
}

void CheckValueLine(std::string_view line) {
    Require(line.size() >= kValueStart.size() + kValueEnd.size() &&
                line.substr(0, kValueStart.size()) == kValueStart &&
                line.substr(line.size() - kValueEnd.size()) == kValueEnd,
            "line 5 is not the value element");
    const std::string_view inner =
        line.substr(kValueStart.size(), line.size() - kValueStart.size() - kValueEnd.size());
    Require(inner.find_first_of("<>") == std::string_view::npos, "line 5 holds a raw < or >");
    for (std::size_t at = inner.find('&'); at != std::string_view::npos;
         at = inner.find('&', at + 1)) {
        const std::string_view rest = inner.substr(at);
        Require(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;"),
                "line 5 holds an & that starts no escape");
    }
    CheckUtf8XmlChars(inner);
}

void CheckDocument(std::string_view document, const std::vector<std::string_view> &fixedLines) {
    const std::vector<std::string_view> lines = DocumentLines(document);
    Require(lines.size() == fixedLines.size(), "the document does not have eight lines");
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i != kValueLine)
            Require(lines[i] == fixedLines[i], "a line other than 5 differs from the template");
    CheckValueLine(lines[kValueLine]);
}

// A converted reading is a number the reader takes back once its separator is a point.
void CheckConvertedValue(std::string value, const std::string &separator) {
    if (!separator.empty()) {
        const std::size_t at = value.find(separator);
        if (at != std::string::npos)
            value.replace(at, separator.size(), ".");
    }
    Require(kt517::ReadNumber(value).code == 0, "a converted reading is not a number");
}

void FollowTextPath(const std::string &paneText, const std::string &separator,
                    const std::vector<std::string_view> &fixedLines) {
    MemoryWindow window;
    window.source = paneText;
    window.separator = separator;
    const std::string markerBefore = window.marker;

    std::string value;
    try {
        value = kt517::ExtractReading(window);
    } catch (const kt517::RunError &error) {
        // Only a reading too large for its storage may end the run here, and before the marker.
        Require(std::string_view(error.what()) == "Floating point overflow",
                "extraction fails with a message other than the overflow");
        Require(window.state().sWork2 == "F", "a reading that is not Fahrenheit overflows");
        Require(window.marker == markerBefore, "an overflow still sets the marker");
        return;
    }
    Require(window.marker == "xx" + value + "xx", "the marker is not xx, value text, xx");
    if (window.state().sWork2 == "F")
        CheckConvertedValue(value, separator);
    else
        Require(value.size() <= 4, "a reading passed through is longer than four characters");

    kt517::ComposeOutput(window, value);
    CheckDocument(window.output, fixedLines);
    Require(DocumentLines(window.output)[kValueLine] == window.state().sWork2,
            "sWork2 is not the document's value line");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The value is taken from the system's encoding; the fuzzing runs in UTF-8.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        std::fprintf(stderr, "source text: the C.UTF-8 locale is not available\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Every line but the value line is the same in every document.
    static const std::string templateDocument = kt517::EemlDocument("");
    static const std::vector<std::string_view> fixedLines = DocumentLines(templateDocument);

    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::string paneText = kt517::PaneTextFromBytes(bytes);
    CheckPaneText(bytes, paneText);

    // A point, a comma and a separator of two bytes in UTF-8 (the middle dot).
    for (const std::string separator : {".", ",", "\xC2\xB7"})
        FollowTextPath(paneText, separator, fixedLines);
    return 0;
}
