# How the build machine runs the aarch64 build's programs: under qemu-user, with the C and C++
# runtime of the cross libraries, the dynamic loader included. The loader would otherwise also
# find the arm64 multiarch copy of libc that the host tools' libraries pull in, and a loader and
# a libc of different builds misbehave (fork hangs). The cross build's toolchain file uses it,
# and the x86_64 build's tests that run the aarch64 build's programs.
set(TALVEX_AARCH64_EMULATOR
    qemu-aarch64;-L;/usr/aarch64-linux-gnu;-E;LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
