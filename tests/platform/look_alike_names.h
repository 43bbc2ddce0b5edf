// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

// A name a user might give a file of their own beside the document, and what makes it look
// like a temporary file's.
struct LookAlikeName {
    std::string what;
    std::string name;
};

// Names like `ours`, a name that a run of this version may leave behind, that no run of it
// makes: a backup's, earlier versions' temporary names, and `ours` in another case, cut short,
// lengthened or with its last letter changed.
inline std::vector<LookAlikeName> LookAlikeNamesOf(const std::string &ours) {
    std::string upper = ours;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::size_t prefix = ours.find('-') + 1;
    std::string oneUpper = ours;
    const auto letter =
        std::find_if(oneUpper.begin() + static_cast<std::ptrdiff_t>(prefix), oneUpper.end(),
                     [](unsigned char c) { return std::isalpha(c); });
    std::string lastChanged = ours;
    lastChanged.back() = lastChanged.back() == 'z' ? 'y' : 'z';
    std::vector<LookAlikeName> names = {
        {"a backup, six letters after the document's name", ".kt517.xml.backup"},
        {"a backup, six letters after the prefix", ".kt517-backup"},
        {"an old copy", ".kt517.xml.old123"},
        {"a copy of a month", ".kt517.xml.2026-12"},
        {"an earlier version's, after the prefix", ".kt517-Ab3dE9"},
        {"an earlier version's, after the document's name", ".kt517.xml.Q1w2E3"},
        {"ours in capitals", upper},
        {"ours with a capital prefix", upper.substr(0, prefix) + ours.substr(prefix)},
        {"ours cut short", ours.substr(0, ours.size() - 1)},
        {"ours lengthened", ours + "0"},
        {"ours with its last letter changed", lastChanged},
        {"a copy of ours", ours + ".xml"},
    };
    if (letter != oneUpper.end()) {
        *letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*letter)));
        names.push_back({"ours with one capital letter", oneUpper});
    }
    return names;
}
