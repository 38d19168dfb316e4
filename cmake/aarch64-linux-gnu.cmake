# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu; ctest
# runs the tests under qemu-aarch64 (Debian's qemu-user).
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DLUMIVEX_BUILD_SHARED=OFF
#   cmake --build build-arm64 && ctest --test-dir build-arm64
#
# Only the test suite is built this way: there is no arm64 liblog on the host,
# and the tests link a recording logger in its place. <android/log.h> is still
# taken from the host's /usr/include/android (cmake/AndroidLog.cmake searches
# it outside the find root), and GoogleTest is compiled from /usr/src/googletest
# with this toolchain.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(LUMIVEX_AARCH64_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries, headers and packages come from the arm64 sysroot only; programs
# run during the build come from the host.
set(CMAKE_FIND_ROOT_PATH ${LUMIVEX_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start every test program through this; -L
# points qemu at the sysroot's dynamic loader and libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${LUMIVEX_AARCH64_SYSROOT})
