#!/usr/bin/env bash
# Checks that one engine call stays within 16 KiB of stack, on x86-64 and on
# arm64 (under qemu-aarch64), two ways:
#   - statically: GCC's call graphs with frame sizes (-fcallgraph-info=su) of
#     the engine objects, summed along the deepest chain from each entry point
#     by scripts/stack_depth.py, with an allowance for every call that leaves
#     the engine (maths library, log, clock), and every call through a kernel
#     pointer taken to reach each form its form table lists;
#   - measured: tests/robustness/stack_probe.cpp runs every call of every engine path on
#     a painted thread stack and reports the high-water mark, the maths library
#     and a logger that formats into a 1 KiB stack buffer included.
#
#   bash scripts/check-stack.sh
#
# Builds into build-stack/ and build-stack-arm64/ (only the engine and the
# probe). LUMIVEX_STACK_LIMIT (bytes, default 16384) is the bound;
# LUMIVEX_STACK_OUTSIDE (default 6144) the allowance per call leaving the
# engine in the static sum. Exits non-zero when either figure is over the bound.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
limit=${LUMIVEX_STACK_LIMIT:-16384}
outside=${LUMIVEX_STACK_OUTSIDE:-6144}
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

summary=()

# check <name> <build dir> [cmake arguments...]
check() {
  local name=$1 build=$2
  shift 2
  echo "check-stack.sh: [$name] building the engine and the stack probe in $build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMIVEX_BUILD_SHARED=OFF -DLUMIVEX_BUILD_BENCHMARKS=OFF -DLUMIVEX_BUILD_TOOLS=OFF \
    -DCMAKE_C_FLAGS=-Werror "-DCMAKE_CXX_FLAGS=-Werror -fcallgraph-info=su" "$@" >/dev/null
  cmake --build "$build" --parallel "$jobs" --target lumivex_stack_probe

  mapfile -t graphs < <(find "$build/src/CMakeFiles/lumivex_core.dir" -name '*.ci' | sort)
  if [[ ${#graphs[@]} -eq 0 ]]; then
    echo "check-stack.sh: no call graph (.ci) was written in $build" >&2
    exit 1
  fi
  echo "check-stack.sh: [$name] static: ${#graphs[@]} call graphs"
  # --sources: the kernel forms the engine calls through pointers, from the form tables.
  python3 "$root/scripts/stack_depth.py" --limit "$limit" --outside "$outside" --sources "$root/src" \
    --root inverseToneMapping --root initItm "${graphs[@]}" | tee "$build/stack-static.txt"
  local static
  static=$(sed -n 's/^inverseToneMapping: \([0-9]*\) bytes on the deepest chain (\([0-9]*\) in engine frames.*/\2 bytes of engine frames, \1 with the allowance/p' \
    "$build/stack-static.txt")

  echo "check-stack.sh: [$name] measured on a painted stack"
  local probe=$build/tests/lumivex_stack_probe run=()
  if [[ $name == arm64 ]]; then run=(qemu-aarch64 -L /usr/aarch64-linux-gnu); fi
  "${run[@]}" "$probe" --limit "$limit" | tee "$build/stack-measured.txt"
  local measured
  measured=$(sed -n 's/^deepest inverseToneMapping call: \([0-9]*\) bytes.*/\1 bytes/p' "$build/stack-measured.txt")
  summary+=("$name: static $static; measured $measured")
}

check x86-64 "$root/build-stack"
check arm64 "$root/build-stack-arm64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"

echo "check-stack.sh: one inverseToneMapping call, bound $limit bytes:"
for line in "${summary[@]}"; do echo "  $line"; done
