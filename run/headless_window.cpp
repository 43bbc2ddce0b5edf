// SPDX-License-Identifier: MIT
#include "headless_window.h"

#include <utility>

namespace kt517 {

HeadlessWindow::HeadlessWindow(PathTexts paths, std::string decimalSeparator)
    : paths_(std::move(paths)), decimalSeparator_(std::move(decimalSeparator)) {}

std::string HeadlessWindow::loadFromPath() const {
    return paths_.loadFromPath;
}

std::string HeadlessWindow::loadFromFile() const {
    return paths_.loadFromFile;
}

std::string HeadlessWindow::saveToPath() const {
    return paths_.saveToPath;
}

std::string HeadlessWindow::saveToFile() const {
    return paths_.saveToFile;
}

// The reference is to the member itself, so a later setSourceText changes what the caller sees
// through it.
const std::string &HeadlessWindow::sourceText() const {
    return source_;
}

std::size_t HeadlessWindow::sourceCapacity() const {
    return kSourcePaneCapacity;
}

// The capacity is not checked here; the run compares the size with sourceCapacity before calling.
void HeadlessWindow::setSourceText(std::string text) {
    source_ = std::move(text);
    // Counts even when the text is the same, so a run can tell whether the pane was set since it
    // recorded its page.
    ++sourceVersion_;
}

std::uint64_t HeadlessWindow::sourceVersion() const {
    return sourceVersion_;
}

const std::string &HeadlessWindow::outputText() const {
    return output_;
}

void HeadlessWindow::setOutputText(std::string text) {
    output_ = std::move(text);
}

void HeadlessWindow::setMarker(std::string_view) {}

std::string HeadlessWindow::decimalSeparator() const {
    return decimalSeparator_;
}

// Handed out by reference, so the page one run records is there for the next.
RunState &HeadlessWindow::state() {
    return state_;
}

} // namespace kt517
