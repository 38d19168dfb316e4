#!/usr/bin/env bash
# Instructions per call of the engine on arm64, the best kernels against the
# plain and the portable ones, counted under qemu-aarch64 with the instruction-count plugin of
# ../shared/qemu-insn (next to the repository, or the folder
# LUMIVEX_QEMU_INSN names), which is built here, at bench
# time, into the build folder. Each scenario of lumivex_insn_count runs with N
# and with 2N calls; the difference of the two counts over N is one call
# without start-up. Counts are exact: one run each is enough.
#
#   [LUMIVEX_QEMU_INSN=DIR] bash bench/insn-count.sh [BUILD_DIR [N]]    (default build-arm64, N = 4)
#
# BUILD_DIR is an aarch64 build (cmake/aarch64-linux-gnu.cmake); the program is
# built there if it is missing. The table is information: missed goals do not
# make the script fail, only a broken run does. Goals are absolute counts of
# the best kernels; the ratios to the portable and the plain levels stand
# beside them, but a level's meaning can change, so no goal is a ratio.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build-arm64}" && pwd)
n=${2:-4}
# The plugin's folder: LUMIVEX_QEMU_INSN, else ../shared/qemu-insn next to the
# repository.
plugin_src=${LUMIVEX_QEMU_INSN:-$(cd "$root/.." && pwd)/shared/qemu-insn}/insn.c

if [[ ! -f $plugin_src ]]; then
  echo "insn-count: $plugin_src not found: no instruction counts (skipped)"
  exit 0
fi
for tool in gcc qemu-aarch64; do
  if ! command -v "$tool" >/dev/null; then
    echo "insn-count: $tool is not installed" >&2
    exit 1
  fi
done

program=$build/bench/lumivex_insn_count
if [[ ! -x $program ]]; then
  cmake --build "$build" --target lumivex_insn_count --parallel "$(nproc)"
fi
if [[ $(file -b "$program") != *"ARM aarch64"* ]]; then
  echo "insn-count: $program is not an aarch64 program" >&2
  exit 1
fi

gcc -O2 -shared -fPIC -o "$build/libinsn.so" "$plugin_src"

counts=$(mktemp -d)
trap 'rm -rf "$counts"' EXIT

# Instructions of one run, from the plugin's closing line on stderr.
count_run() {
  local scenario=$1 level=$2 calls=$3 out
  out=$(QEMU_LD_PREFIX=/usr/aarch64-linux-gnu qemu-aarch64 -plugin "$build/libinsn.so" \
    "$program" "$scenario" "$level" "$calls" 2>&1 >/dev/null)
  sed -n 's/^insns \([0-9][0-9]*\)$/\1/p' <<<"$out" | tail -n 1
}

scenarios=(memcpy frame flat curve p3 smptec init)
pids=()
for s in "${scenarios[@]}"; do
  for level in plain portable best; do
    for calls in "$n" "$((2 * n))"; do
      (count_run "$s" "$level" "$calls" >"$counts/$s.$level.$calls") &
      pids+=($!)
    done
  done
done
for pid in "${pids[@]}"; do wait "$pid"; done

# Instructions of one call.
per_call() {
  local a b
  a=$(cat "$counts/$1.$2.$n")
  b=$(cat "$counts/$1.$2.$((2 * n))")
  if [[ -z $a || -z $b ]]; then
    echo "insn-count: no count for $1 at $2 (is qemu's plugin support working?)" >&2
    exit 1
  fi
  echo $(((b - a) / n))
}

# 1234567 -> 1,234,567
commas() { sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta' <<<"$1"; }

memcpy=$(per_call memcpy best)
printf '\narm64 instructions per call (qemu-aarch64, %s and %s calls)\n' "$n" "$((2 * n))"
printf '%-30s %12s %12s %12s %9s %9s   %s\n' call plain portable fast /portable /plain goal
printf '%-30s %12s %12s %12s\n' "memcpy of one LUT" "" "" "$(commas "$memcpy")"
row() {
  local s=$1 name=$2 bound=$3 plain portable fast verdict
  plain=$(per_call "$s" plain)
  portable=$(per_call "$s" portable)
  fast=$(per_call "$s" best)
  verdict=$(awk -v f="$fast" -v b="$bound" 'BEGIN { print (f <= b ? "met" : "missed") }')
  printf '%-30s %12s %12s %12s %9s %9s   %s\n' "$name" "$(commas "$plain")" "$(commas "$portable")" \
    "$(commas "$fast")" "$(awk -v f="$fast" -v p="$portable" 'BEGIN { printf "%.3f", f / p }')" \
    "$(awk -v f="$fast" -v p="$plain" 'BEGIN { printf "%.3f", f / p }')" "<= $(commas "$bound") $verdict"
}
row frame "frame without recalculation" 16820
row flat "flat recalculation" 42000
row curve "curve recalculation" 62000
row p3 "BT.709->P3 recalculation" 500000
row smptec "SMPTE-C->BT.709 recalc." 500000
row init "initItm" 190000
