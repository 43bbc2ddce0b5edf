# SPDX-License-Identifier: MIT
# Cross-building for Debian 12 on arm64 with Debian's aarch64 compilers, against an arm64 root
# that holds the target's headers and libraries, Qt's among them: its folder in the cache
# variable or environment variable KT517_ARM64_ROOT. Qt's moc, rcc and uic are the host's, of
# the same Qt version. Programs run at build time and the tests run under the qemu-user
# emulator named by KT517_ARM64_QEMU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT KT517_ARM64_ROOT)
    set(KT517_ARM64_ROOT "$ENV{KT517_ARM64_ROOT}")
endif()
if(NOT KT517_ARM64_QEMU)
    set(KT517_ARM64_QEMU "$ENV{KT517_ARM64_QEMU}")
endif()
if(NOT IS_DIRECTORY "${KT517_ARM64_ROOT}/usr/lib/aarch64-linux-gnu")
    message(FATAL_ERROR "KT517_ARM64_ROOT names no arm64 root: '${KT517_ARM64_ROOT}'")
endif()
# Kept for the compiler checks, which read this file again in projects of their own.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KT517_ARM64_ROOT KT517_ARM64_QEMU)

set(CMAKE_SYSROOT "${KT517_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH "${KT517_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config's files (libacl, libattr, libseccomp) from the root, their paths into it.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KT517_ARM64_ROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${KT517_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${KT517_ARM64_ROOT}/usr/share/pkgconfig")

# The emulator finds the loader and the libraries at their usual paths (scripts/arm64 lays the
# root's /usr/lib under the machine's while it builds and tests).
if(KT517_ARM64_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${KT517_ARM64_QEMU}")
endif()
