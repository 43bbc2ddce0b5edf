// SPDX-License-Identifier: MIT
#include "system_cases.h"

#include "held_by_another_program.h"

#include <windows.h>

namespace {

class Held : public Holding {
  public:
    explicit Held(const std::string &path) : held_("write", "r", path) {}

  private:
    HeldByAnotherProgram held_;
};

} // namespace

std::unique_ptr<Holding> HeldAsByItsWriter(const std::string &path) {
    return std::make_unique<Held>(path);
}

void MakeReadOnly(const std::string &, const std::string &path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
}

// Wine's user is the only one, and the read-only attribute stops it as it stops anyone.
bool CanRunAsUser() {
    return true;
}

void RunAsUser(const std::function<void()> &work) {
    work();
}

RefusedName NameTheSystemRefuses() {
    return {"kt517?.xml", ERROR_INVALID_NAME};
}
