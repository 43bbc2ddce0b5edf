// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kt517::bench {

// A page of exactly `size` bytes that looks like the logger's: markup lines of varied length,
// each ended by `lineBreak`, with `reading` (six characters, such as "72.5 F") as characters
// 13 to 18 of line 20. `size` must leave room for those 20 lines; the same arguments always
// give the same page.
std::string SamplePage(std::size_t size, std::string_view reading, std::string_view lineBreak);

// A new empty folder in the system's temporary folder, removed with all it holds when the
// object goes away. Throws std::filesystem::filesystem_error when it cannot be made.
class SampleFolder {
  public:
    SampleFolder();
    SampleFolder(const SampleFolder &) = delete;
    SampleFolder &operator=(const SampleFolder &) = delete;
    ~SampleFolder();

    const std::filesystem::path &path() const { return path_; }
    // The folder's name with a trailing separator, as the window's path fields take it.
    std::string prefix() const { return path_.string() + "/"; }
    // Writes `bytes` as the file `name` in the folder; throws std::runtime_error on failure.
    void write(const std::string &name, std::string_view bytes) const;

  private:
    std::filesystem::path path_;
};

} // namespace kt517::bench
