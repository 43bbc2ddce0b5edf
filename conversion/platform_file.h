#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kt517::platform {

// The operating system's side of the file work, in one place so the rest stays portable.
// Functions report failure by returning false or -1 with errno set; the callers turn that
// into the program's messages.

class File {
  public:
    File() = default;
    explicit File(int descriptor) : descriptor_(descriptor) {}
    File(File &&other) noexcept : descriptor_(other.release()) {}
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    int release();

  private:
    int descriptor_ = -1;
};

} // namespace kt517::platform
