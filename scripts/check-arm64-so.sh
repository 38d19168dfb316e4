#!/usr/bin/env bash
# Cross-links libvideoLumivex.so for arm64 with Debian's aarch64-linux-gnu
# toolchain (cmake/aarch64-linux-gnu.cmake, GNU ld) into build-arm64-so/ and
# runs scripts/check-shared-object.sh on it: the exports, the run-time
# dependencies, 16 KiB page alignment, RELRO with BIND_NOW and the stack
# protector, as for the host library.
#
#   bash scripts/check-arm64-so.sh
#
# There is no arm64 liblog on the host. A stub with liblog's name and its one
# function, __android_log_print, stands in at link time only: the library is
# linked with -z defs and checked, never run (the arm64 tests in build-arm64/
# link a recording logger instead).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${LUMIVEX_ARM64_SO_DIR:-$root/build-arm64-so}
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

stub=$build/liblog-stub
mkdir -p "$stub"
cat >"$stub/log.c" <<'STUB'
/* Link-time stand-in for liblog: the engine's only log function. */
int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    (void)prio;
    (void)tag;
    (void)fmt;
    return 0;
}
STUB
aarch64-linux-gnu-gcc -shared -fPIC -O1 -Wl,-soname,liblog.so -o "$stub/liblog.so" "$stub/log.c"

echo "check-arm64-so.sh: cross-linking libvideoLumivex.so for arm64 in $build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMIVEX_BUILD_TESTS=OFF -DLUMIVEX_BUILD_BENCHMARKS=OFF -DLUMIVEX_BUILD_TOOLS=OFF \
  -DLUMIVEX_LOG_LIBRARY="$stub/liblog.so" \
  -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$build" --parallel "$jobs" --target videoLumivex

so=$build/src/libvideoLumivex.so
kind=$(file -b "$so")
if [[ $kind != *"ARM aarch64"* ]]; then
  echo "check-arm64-so.sh: $so is not an aarch64 shared object: $kind" >&2
  exit 1
fi
readelf -lW "$so" | grep -E '^ *(LOAD|GNU_RELRO) '
bash "$root/scripts/check-shared-object.sh" "$so"
