// SPDX-License-Identifier: MIT
#include "pane_text.h"

#include <algorithm>
#include <cstring>

namespace kt517 {

namespace {

constexpr std::string_view kBreak = "\r\n";

// What one pass over a file's bytes tells: where the pane's text ends (the first NUL, or the
// end), how many breaks in it the pane widens (every CR without an LF after it and every LF
// without a CR before it) and, when asked, whether another text of the same size differs from
// the bytes anywhere.
struct Survey {
    std::size_t end = 0;
    std::size_t widened = 0;
    bool differs = false;
};

// This runs over multi-megabyte pages every few minutes, so it counts in blocks small enough
// for one-byte tallies, which the compiler turns into wide vector compares. With `kCompare`,
// `other` holds as many bytes as `bytes`, and comparing them costs no pass of its own.
template <bool kCompare> Survey SurveyBytes(std::string_view bytes, const char *other) {
    constexpr std::size_t kBlock = 240; // a whole number of vectors, and below 256
    const char *data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t crs = 0;
    std::size_t lfs = 0;
    std::size_t pairs = 0;
    std::size_t nuls = 0;
    bool differs = false;
    for (std::size_t start = 0; start < size; start += kBlock) {
        const std::size_t end = std::min(size, start + kBlock);
        // The last byte has no successor to pair with; it is counted on its own below.
        const std::size_t pairedEnd = std::min(end, size - 1);
        unsigned char cr = 0;
        unsigned char lf = 0;
        unsigned char pair = 0;
        unsigned char nul = 0;
        unsigned char difference = 0;
        for (std::size_t at = start; at < pairedEnd; ++at) {
            const bool isCr = data[at] == '\r';
            cr = static_cast<unsigned char>(cr + isCr);
            lf = static_cast<unsigned char>(lf + (data[at] == '\n'));
            pair = static_cast<unsigned char>(pair + (isCr & (data[at + 1] == '\n')));
            nul = static_cast<unsigned char>(nul + (data[at] == '\0'));
            if constexpr (kCompare)
                difference = static_cast<unsigned char>(difference | (data[at] ^ other[at]));
        }
        crs += cr;
        lfs += lf;
        pairs += pair;
        nuls += nul;
        differs = differs || difference != 0;
    }
    if (size > 0) {
        crs += data[size - 1] == '\r';
        lfs += data[size - 1] == '\n';
        nuls += data[size - 1] == '\0';
        if constexpr (kCompare)
            differs = differs || data[size - 1] != other[size - 1];
    }
    // A NUL is rare; only then is the text before it counted again.
    if (nuls > 0) {
        const std::size_t nul = bytes.find('\0');
        return {nul, SurveyBytes<false>(bytes.substr(0, nul), nullptr).widened, true};
    }
    return {size, (crs - pairs) + (lfs - pairs), differs};
}

Survey SurveyBytes(std::string_view bytes) {
    return SurveyBytes<false>(bytes, nullptr);
}

// The position of the first `byte` in `bytes` at or after `from`, or the size when none is.
std::size_t NextOf(std::string_view bytes, char byte, std::size_t from) {
    const std::size_t found = bytes.find(byte, from);
    return found == std::string_view::npos ? bytes.size() : found;
}

// Hands `bytes` (no NUL in them) to `part` a run between breaks at a time, and calls
// `lineBreak` for each break between them, CR LF or lone; stops as soon as either returns
// false, and returns whether neither did.
template <typename Part, typename LineBreak>
bool ForEachPart(std::string_view bytes, Part part, LineBreak lineBreak) {
    // The next CR and the next LF are looked for separately, each with the library's fast
    // byte search, and looked for again only once passed: a page with LF breaks only costs
    // one search for CR in all.
    std::size_t nextCr = NextOf(bytes, '\r', 0);
    std::size_t nextLf = NextOf(bytes, '\n', 0);
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = std::min(nextCr, nextLf);
        if (!part(bytes.substr(start, found - start)))
            return false;
        if (found == bytes.size())
            return true;
        if (!lineBreak())
            return false;
        const bool crlf = found == nextCr && found + 1 < bytes.size() && nextLf == found + 1;
        start = found + (crlf ? 2 : 1);
        if (nextCr < start)
            nextCr = NextOf(bytes, '\r', start);
        if (nextLf < start)
            nextLf = NextOf(bytes, '\n', start);
    }
}

} // namespace

std::string PaneTextFromBytes(std::string_view bytes) {
    // The pane is a C-string control: a NUL ends its text, whatever follows in the file.
    const Survey survey = SurveyBytes(bytes);
    bytes = bytes.substr(0, survey.end);
    // A page with CR LF breaks throughout, as the logger writes it, is taken as it is.
    if (survey.widened == 0)
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + survey.widened);
    ForEachPart(
        bytes,
        [&text](std::string_view part) {
            text.append(part);
            return true;
        },
        [&text] {
            text.append(kBreak);
            return true;
        });
    return text;
}

bool PaneTextMatches(std::string_view bytes, std::string_view text) {
    // Text of the bytes' size is compared in the same pass as they are surveyed, which settles
    // it for bytes that need no change.
    const Survey survey =
        text.size() == bytes.size() ? SurveyBytes<true>(bytes, text.data()) : SurveyBytes(bytes);
    if (survey.end == bytes.size() && survey.widened == 0)
        return text.size() == bytes.size() && !survey.differs;
    bytes = bytes.substr(0, survey.end);
    if (survey.widened == 0)
        return bytes == text;
    if (text.size() != bytes.size() + survey.widened)
        return false;
    // The sizes agree, so every part and break lies inside `text`.
    const char *at = text.data();
    return ForEachPart(
        bytes,
        [&at](std::string_view part) {
            if (std::memcmp(at, part.data(), part.size()) != 0)
                return false;
            at += part.size();
            return true;
        },
        [&at] {
            if (at[0] != '\r' || at[1] != '\n')
                return false;
            at += kBreak.size();
            return true;
        });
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
