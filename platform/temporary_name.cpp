// SPDX-License-Identifier: MIT
// The names of the files that take a document's place, the same on every system: drawn at
// random, and known again.
#include "platform_file.h"

#include <algorithm>
#include <random>

namespace kt517::platform {

namespace {

// Letters of one case only: where names ignore case, two names of ours never stand for one
// file, and a name in the other case is never taken for ours.
constexpr std::string_view kLetters = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kRandomLength = 12;
constexpr std::size_t kCheckLength = 4;

// `count` letters that write `value` in the base of the alphabet, least significant first.
std::string LettersOf(std::uint64_t value, std::size_t count) {
    std::string letters;
    for (std::size_t i = 0; i < count; ++i) {
        letters += kLetters[value % kLetters.size()];
        value /= kLetters.size();
    }
    return letters;
}

// The letters that follow from the random ones (FNV-1a): a name a person types by hand, even
// one of the right length and letters, has them right once in 1.7 million.
std::string CheckOf(std::string_view random) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : random)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return LettersOf(hash, kCheckLength);
}

} // namespace

std::string TemporaryName(std::uint64_t random) {
    const std::string letters = LettersOf(random, kRandomLength);
    return std::string(kTemporaryPrefix) + letters + CheckOf(letters);
}

std::string RandomTemporaryName() {
    static std::mt19937_64 generator{std::random_device{}()};
    return TemporaryName(generator());
}

bool IsTemporaryName(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix))
        return false;
    const std::string_view rest = name.substr(kTemporaryPrefix.size());
    if (rest.size() != kRandomLength + kCheckLength ||
        !std::all_of(rest.begin(), rest.end(),
                     [](char c) { return kLetters.find(c) != std::string_view::npos; }))
        return false;
    return rest.substr(kRandomLength) == CheckOf(rest.substr(0, kRandomLength));
}

} // namespace kt517::platform
