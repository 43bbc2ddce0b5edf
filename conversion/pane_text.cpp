#include "pane_text.h"

#include <algorithm>

namespace kt517 {

namespace {

constexpr std::string_view kBreak = "\r\n";

} // namespace

std::string PaneTextFromBytes(std::string_view bytes) {
    // The pane is a C-string control: a NUL ends its text, whatever follows in the file.
    bytes = bytes.substr(0, bytes.find('\0'));

    std::string text;
    // Every break can grow by one byte at most; reserving the exact size saves regrowth on the
    // multi-megabyte pages this reads every few minutes.
    text.reserve(bytes.size() +
                 static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) +
                 static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r')));
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t found = bytes.find_first_of(kBreak, start);
        if (found == std::string_view::npos) {
            text.append(bytes.substr(start));
            break;
        }
        text.append(bytes.substr(start, found - start));
        text.append(kBreak);
        const bool crlf =
            bytes[found] == '\r' && found + 1 < bytes.size() && bytes[found + 1] == '\n';
        start = found + (crlf ? 2 : 1);
    }
    return text;
}

std::string_view PaneLine(std::string_view text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t line = 0; line < index; ++line) {
        const std::size_t end = text.find(kBreak, start);
        if (end == std::string_view::npos)
            return {};
        start = end + kBreak.size();
    }
    if (start >= text.size())
        return {};
    return text.substr(start, text.find(kBreak, start) - start);
}

void AppendPaneLine(std::string &text, std::string_view line) {
    text.append(line);
    text.append(kBreak);
}

} // namespace kt517
