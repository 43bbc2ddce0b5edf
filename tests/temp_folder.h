// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>

// A fresh folder for each test, removed afterwards; file names are relative to it.
class TempFolderTest : public testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        // No mkdtemp here; a new folder under a random name does the same.
        std::random_device seed;
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            auto name =
                std::filesystem::temp_directory_path() / ("kt517-test-" + std::to_string(seed()));
            if (std::filesystem::create_directory(name))
                folder_ = name;
        }
        ASSERT_FALSE(folder_.empty());
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kt517-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
#endif
    }

    void TearDown() override {
        std::error_code ignored;
        // A test may have taken away write or search rights; give them back so removal works.
        for (auto it = std::filesystem::recursive_directory_iterator(folder_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }

    // The folder with a trailing slash, as a path field holds it.
    std::string folder() const {
        return folder_.string() + "/";
    }
    std::string pathOf(std::string_view name) const {
        return folder() + std::string(name);
    }

    void writeFile(std::string_view name, std::string_view bytes) const {
        std::ofstream out(pathOf(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << pathOf(name);
    }

    std::string readFile(std::string_view name) const {
        std::ifstream in(pathOf(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool fileExists(std::string_view name) const {
        std::error_code ignored;
        return std::filesystem::exists(pathOf(name), ignored);
    }

    // Every entry below the folder, or below its subfolder `below`, with its kind, permission
    // bits and content, so that a comparison catches a changed byte, a changed mode and a file
    // left behind.
    std::map<std::string, std::string> snapshot(std::string_view below = "") const {
        std::map<std::string, std::string> entries;
        addEntries(std::filesystem::path(pathOf(below)), "", entries);
        return entries;
    }

  private:
    // Walks by hand: the library's walk asks where each link leads and gives up on a loop.
    static void addEntries(const std::filesystem::path &root, const std::string &prefix,
                           std::map<std::string, std::string> &entries) {
        namespace fs = std::filesystem;
        for (const fs::directory_entry &entry : fs::directory_iterator(root / prefix)) {
            const std::string name = prefix + entry.path().filename().string();
            const fs::file_status status = entry.symlink_status();
            std::string description =
                std::to_string(static_cast<unsigned>(status.permissions()) & 07777) + " ";
            if (fs::is_symlink(status)) {
                description += "link to " + fs::read_symlink(entry.path()).string();
            } else if (fs::is_regular_file(status)) {
                std::ifstream in(entry.path(), std::ios::binary);
                description += "file " + std::string(std::istreambuf_iterator<char>(in), {});
            } else if (fs::is_directory(status)) {
                description += "folder";
                addEntries(root, name + "/", entries);
            } else {
                description += "other";
            }
            entries[name] = description;
        }
    }

    std::filesystem::path folder_;
};
