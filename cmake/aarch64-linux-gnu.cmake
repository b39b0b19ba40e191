# Cross-building for 64-bit ARM Linux on a Debian x86-64 machine (scripts/cross-arm64): Debian's
# aarch64-linux-gnu cross compilers, the arm64 libraries of the multiarch packages, the host's Qt
# tools (moc, rcc, uic), and the tests run under qemu-aarch64-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries and CMake packages come from the arm64 multiarch folders (/usr/lib/aarch64-linux-gnu)
# through CMAKE_LIBRARY_ARCHITECTURE; headers are shared with the host; programs (chmcmd) the host's.

# pkg-config reads the arm64 .pc files only (PKG_CONFIG_PATH may add more before them).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Qt's build tools come from the host's Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# The arm64 C library of the multiarch packages lies at its own path, so qemu needs no -L; with
# -L /usr/aarch64-linux-gnu (the cross compiler's copy) the tests hang.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
