// SPDX-License-Identifier: MIT
// A whole run over a temporary folder, with the fuzzer's bytes as the source file: either the
// run writes the document it composed, or it fails with one of the program's own messages and
// writes nothing.

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "memory_window.h"
#include "pane_text.h"
#include "run_cycle.h"
#include "run_error.h"

namespace {

// Small enough that some inputs exceed it, large enough for pages that reach line 20.
constexpr std::size_t kCapacity = 2048;
constexpr std::size_t kDocumentLines = 8;

void Require(bool condition, const char *what) {
    if (condition)
        return;
    std::fprintf(stderr, "run: %s\n", what);
    std::abort();
}

// The folder every run works in, made once.
const std::filesystem::path &Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kt517-fuzz-XXXXXX").string();
        Require(mkdtemp(pattern.data()) != nullptr, "no temporary folder can be made");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}

void WriteSource(const std::filesystem::path &name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    Require(out.good(), "the source file cannot be written");
}

std::string ReadFile(const std::filesystem::path &name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t CountOf(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The value is taken from the system's encoding; the fuzzing runs in UTF-8.
    Require(std::setlocale(LC_ALL, "C.UTF-8") != nullptr, "the C.UTF-8 locale is not available");
    // Registered once the folder exists, so that it runs while the folder's name still does.
    Folder();
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    MemoryWindow window;
    window.loadPath = window.savePath = Folder().string() + "/";
    window.capacity = kCapacity;
    const std::filesystem::path output = Folder() / window.saveFile;
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    WriteSource(Folder() / window.loadFile, bytes);

    try {
        kt517::ProcessSource(window);
    } catch (const kt517::RunError &error) {
        const std::string_view message = error.what();
        const std::size_t paneSize = kt517::PaneTextFromBytes(bytes).size();
        if (message == "Text exceeds memo capacity")
            Require(size > kCapacity || paneSize > kCapacity,
                    "a source within the capacity is refused");
        else if (message != "Floating point overflow") {
            std::fprintf(stderr, "run: unexpected failure: %s\n", error.what());
            std::abort();
        }
        Require(!std::filesystem::exists(output), "a failed run writes the output file");
        return 0;
    }

    Require(window.source == kt517::PaneTextFromBytes(bytes),
            "the source pane does not hold the file's text");
    const std::string document = ReadFile(output);
    Require(document == window.output, "the output file differs from the output pane");
    Require(CountOf(document, "\r\n") == kDocumentLines && document.ends_with("\r\n") &&
                CountOf(document, "\r") == kDocumentLines &&
                CountOf(document, "\n") == kDocumentLines,
            "the document is not eight lines, each ended by CR LF");
    Require(document.find(window.state().sWork2 + "\r\n") != std::string::npos,
            "the document does not hold the value line");
    return 0;
}
