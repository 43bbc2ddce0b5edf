// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run_window.h"
#include "window_defaults.h"

namespace kt517 {

// The texts of the four path fields, as bytes in the system's encoding.
struct PathTexts {
    std::string loadFromPath{kDefaultLoadFromPath};
    std::string loadFromFile{kDefaultLoadFromFile};
    std::string saveToPath{kDefaultSaveToPath};
    std::string saveToFile{kDefaultSaveToFile};
};

// The window as a run sees it where there is none: fixed path texts, the two panes held in
// memory with the window's capacity, and no marker to show. A run over it does what "Do it"
// does, fails where that fails, and leaves an unchanged page alone in the same way.
class HeadlessWindow : public RunWindow {
  public:
    // `decimalSeparator`: one character of the system's encoding, or empty for none.
    HeadlessWindow(PathTexts paths, std::string decimalSeparator);

    std::string loadFromPath() const override;
    std::string loadFromFile() const override;
    std::string saveToPath() const override;
    std::string saveToFile() const override;

    const std::string &sourceText() const override;
    std::size_t sourceCapacity() const override;
    void setSourceText(std::string text) override;
    std::uint64_t sourceVersion() const override;

    const std::string &outputText() const override;
    void setOutputText(std::string text) override;

    // Nobody would see the marker; it is dropped.
    void setMarker(std::string_view marker) override;
    std::string decimalSeparator() const override;
    RunState &state() override;

  private:
    PathTexts paths_;
    std::string decimalSeparator_;
    std::string source_;
    std::uint64_t sourceVersion_ = 0;
    std::string output_;
    RunState state_;
};

} // namespace kt517
