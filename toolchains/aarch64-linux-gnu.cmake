# Cross build for 64-bit ARM Linux with clang against Debian's cross libraries; the built tests
# run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
# Atomic operations inline (LL/SC or LSE as the target allows) rather than through the
# toolchain's out-of-line helpers, whose load-time constructor would probe the CPU.
set(CMAKE_C_FLAGS_INIT "-mno-outline-atomics")
set(CMAKE_CXX_FLAGS_INIT "-mno-outline-atomics")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld")

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)

include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu-emulator.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVEX_AARCH64_EMULATOR})
