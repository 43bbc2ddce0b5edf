// SPDX-License-Identifier: MIT
#include "file_error.h"

#include "run_error.h"

namespace kt517 {

namespace {

// Expands `name` itself, so callers pass it unexpanded; the message ends without a full stop,
// since SystemErrorText strips it.
std::string FileMessage(const char *phrase, const std::string &name,
                        const platform::Failure &failure) {
    return std::string(phrase) + " \"" + FullPathOf(name) + "\". " + SystemErrorText(failure);
}

} // namespace

std::string FullPathOf(const std::string &name) {
    return platform::FullPath(name);
}

std::string SystemErrorText(const platform::Failure &failure) {
    std::string text = platform::FailureText(failure);
    // Strips any mix from the end, so "denied. ." becomes "denied"; the empty test must come
    // first, as back() on an empty string is undefined.
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

void ThrowCannotOpen(const std::string &name, const platform::Failure &failure) {
    throw RunError(FileMessage("Cannot open file", name, failure));
}

void ThrowCannotCreate(const std::string &name, const platform::Failure &failure) {
    // `failure` was captured earlier, so expanding the path here cannot change the error reported.
    throw RunError(FileMessage("Cannot create file", name, failure));
}

} // namespace kt517
