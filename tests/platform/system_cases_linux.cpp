// SPDX-License-Identifier: MIT
#include "system_cases.h"

#include "child_process.h"

#include <cerrno>
#include <filesystem>

namespace {

// Makes the shared file cases with Linux means: an exclusive lock held by another process, mode
// bits, and a child process without privileges.
class Locked : public Holding {
  public:
    explicit Locked(const std::string &path) : lock_(path, LOCK_EX) {}

  private:
    LockedByAnotherProcess lock_;
};

} // namespace

std::unique_ptr<Holding> HeldAsByItsWriter(const std::string &path) {
    return std::make_unique<Locked>(path);
}

void MakeReadOnly(const std::string &folder, const std::string &path) {
    // Root passes over mode bits, so 0444 stops a write only when the work goes through RunAsUser.
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(0444));
    std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(0777));
}

bool CanRunAsUser() {
    return CanRunUnprivileged();
}

void RunAsUser(const std::function<void()> &work) {
    RunInChild(Unprivileged(), work);
}

RefusedName NameTheSystemRefuses() {
    // One byte over the usual limit of 255 for a name.
    return {std::string(256, 'n'), ENAMETOOLONG};
}
