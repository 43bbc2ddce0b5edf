// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// How this system makes the file cases that every system's tests share, from
// system_cases_<system>.cpp: the same case, made the system's own way.

// What a case keeps up for as long as the object lives.
class Holding {
  public:
    virtual ~Holding() = default;
};

// Another program holding the page `path` as its writer does while it rewrites it.
std::unique_ptr<Holding> HeldAsByItsWriter(const std::string &path);

// Makes the file `path`, in the folder `folder`, one that RunAsUser's user may not change,
// though the folder lets that user make files.
void MakeReadOnly(const std::string &folder, const std::string &path);

// Whether RunAsUser can run here, and runs `work` as a user for whom permissions count (on
// Linux, as root, a child process of the user nobody); a RunError `work` throws is thrown again
// with the same message.
bool CanRunAsUser();
void RunAsUser(const std::function<void()> &work);

// A name the system refuses to give a file in a folder, and its code for that.
struct RefusedName {
    std::string name;
    std::uint32_t code;
};
RefusedName NameTheSystemRefuses();
