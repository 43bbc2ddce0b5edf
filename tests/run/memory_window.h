// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run_window.h"

// The window as the core sees it, held in memory, so runs can be driven without a display.
class MemoryWindow : public kt517::RunWindow {
  public:
    std::string loadPath, loadFile = "index.htm", savePath, saveFile = "kt517.xml";
    std::string source = "meSource\r\n";
    std::string output;
    std::string marker = "laTmp";
    std::string separator = ".";
    std::size_t capacity = 1u << 20;
    kt517::RunState runState;
    int sourceSets = 0; // how often the run replaced the source pane's text
    std::uint64_t version = 0;

    std::string loadFromPath() const override { return loadPath; }
    std::string loadFromFile() const override { return loadFile; }
    std::string saveToPath() const override { return savePath; }
    std::string saveToFile() const override { return saveFile; }

    const std::string &sourceText() const override { return source; }
    std::size_t sourceCapacity() const override { return capacity; }
    void setSourceText(std::string text) override {
        source = std::move(text);
        ++sourceSets;
        ++version;
    }
    std::uint64_t sourceVersion() const override { return version; }
    // A change made in the pane by hand, between runs.
    void editSource(std::string text) {
        source = std::move(text);
        ++version;
    }

    const std::string &outputText() const override { return output; }
    void setOutputText(std::string text) override { output = std::move(text); }

    void setMarker(std::string_view text) override { marker = text; }
    std::string decimalSeparator() const override { return separator; }
    kt517::RunState &state() override { return runState; }
};
