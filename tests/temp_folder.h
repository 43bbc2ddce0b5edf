// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

  private:
    std::filesystem::path folder_;
};
