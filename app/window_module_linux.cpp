// SPDX-License-Identifier: MIT
#include "window_module.h"

#include "platform_file.h"

#include <cerrno>
#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace kt517 {

LoadedWindow LoadWindowModule() {
    LoadedWindow loaded;
    // The kernel's own name for the program file: the module is found beside the file itself
    // however the program was reached (a link, a folder on the search path).
    char program[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof program) {
        const int error = length < 0 ? errno : ENAMETOOLONG;
        loaded.failure =
            "/proc/self/exe: " + platform::FailureText({platform::FailureKind::Other,
                                                        static_cast<std::uint32_t>(error)});
        return loaded;
    }
    std::string module(program, static_cast<std::size_t>(length));
    module.erase(module.rfind('/') + 1);
    module += KT517_WINDOW_MODULE;
    // Every symbol bound now, so a module that does not fit the libraries installed fails here
    // with the loader's reason, not halfway through the window.
    void *handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        loaded.failure = ::dlerror();
        return loaded;
    }
    loaded.entry = reinterpret_cast<WindowEntry>(::dlsym(handle, kWindowEntryName));
    if (loaded.entry == nullptr)
        loaded.failure = ::dlerror();
    return loaded;
}

} // namespace kt517
