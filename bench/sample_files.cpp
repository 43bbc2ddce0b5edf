// SPDX-License-Identifier: MIT
#include "sample_files.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace kt517::bench {

namespace {

constexpr std::size_t kReadingLine = 19;
constexpr std::string_view kReadingPrefix = "<p>Outside: "; // twelve characters
constexpr std::string_view kFiller =
    "<td class=\"cell\">Wind 12 mph NNW, gusts 18; pressure 30.02 in, rising slowly</td>";

} // namespace

std::string SamplePage(std::size_t size, std::string_view reading, std::string_view lineBreak) {
    // The fixed seed makes the page repeatable; another standard library may still draw other
    // lengths from it.
    std::mt19937 random(20110109);
    std::uniform_int_distribution<std::size_t> length(8, kFiller.size());
    std::string page;
    page.reserve(size);
    std::string text;
    for (std::size_t line = 0;; ++line) {
        if (line == kReadingLine) {
            // Draws no random length, so pages whose readings are equally long differ in nothing
            // but the reading.
            text.assign(kReadingPrefix).append(reading).append("</p>");
        } else {
            // Indented like generated markup, so the lines differ in length and content.
            text.assign(line % 4, ' ').append(kFiller.substr(0, length(random)));
        }
        // Room is always kept for one more break, so the last line can end the page exactly.
        if (page.size() + text.size() + 2 * lineBreak.size() > size) {
            if (line <= kReadingLine)
                throw std::invalid_argument("a sample page needs room for its reading line");
            break;
        }
        page.append(text).append(lineBreak);
    }
    // Pads the last line: with size 4096 and CR LF it stops at 4094 bytes, and the break below
    // makes 4096. The padding can outrun the filler, hence the wrap-around.
    for (std::size_t at = 0; page.size() + lineBreak.size() < size; ++at)
        page += kFiller[at % kFiller.size()];
    page.append(lineBreak);
    return page;
}

SampleFolder::SampleFolder() {
    std::random_device seed;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("kt517-bench-" + std::to_string(seed()));
        // False means the directory already exists, so another name is tried rather than sharing a
        // folder the destructor would delete.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::filesystem::filesystem_error("no free temporary folder name", base,
                                            std::make_error_code(std::errc::file_exists));
}

SampleFolder::~SampleFolder() {
    // Taking the error code keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void SampleFolder::write(const std::string &name, std::string_view bytes) const {
    std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the one check below covers opening, writing and flushing.
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + (path_ / name).string());
}

} // namespace kt517::bench
