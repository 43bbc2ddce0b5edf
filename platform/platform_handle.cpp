// SPDX-License-Identifier: MIT
// The owning of a handle, the same on every system; each platform file supplies only how one
// is closed.
#include "platform_file.h"

#include <utility>

namespace kt517::platform {

Handle::Handle(Handle &&other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

Handle &Handle::operator=(Handle &&other) noexcept {
    if (this != &other)
        close(std::exchange(handle_, std::exchange(other.handle_, -1)));
    return *this;
}

Handle::~Handle() {
    close(handle_);
}

bool Handle::isOpen() const {
    return handle_ != -1;
}

} // namespace kt517::platform
