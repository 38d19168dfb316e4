#!/usr/bin/env bash
# Instructions per call of the engine on arm64, plain kernels against the
# best ones, counted under qemu-aarch64 with the instruction-count plugin of
# ../shared/qemu-insn (next to the repository), which is built here, at bench
# time, into the build folder. Each scenario of lumivex_insn_count runs with N
# and with 2N calls; the difference of the two counts over N is one call
# without start-up. Counts are exact: one run each is enough.
#
#   bash bench/insn-count.sh [BUILD_DIR [N]]    (default build-arm64, N = 4)
#
# BUILD_DIR is an aarch64 build (cmake/aarch64-linux-gnu.cmake); the program is
# built there if it is missing. The table is information: missed goals do not
# make the script fail, only a broken run does.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build-arm64}" && pwd)
n=${2:-4}
plugin_src=$(cd "$root/.." && pwd)/shared/qemu-insn/insn.c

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
  for level in plain best; do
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
printf '%-30s %12s %12s %11s   %s\n' call plain fast fast/plain goal
printf '%-30s %12s %12s\n' "memcpy of one LUT" "" "$(commas "$memcpy")"
row() {
  local s=$1 name=$2 goal=$3 bound=$4 plain fast ratio verdict extra=""
  plain=$(per_call "$s" plain)
  fast=$(per_call "$s" best)
  ratio=$(awk -v f="$fast" -v p="$plain" 'BEGIN { printf "%.3f", f / p }')
  case $goal in
    ratio) verdict=$(awk -v r="$ratio" -v b="$bound" 'BEGIN { print (r <= b ? "met" : "missed") }')
           goal="<= $bound $verdict" ;;
    memcpy) extra=$(awk -v f="$fast" -v m="$memcpy" 'BEGIN { printf "%.2fx memcpy", f / m }')
            verdict=$(awk -v f="$fast" -v m="$memcpy" -v b="$bound" 'BEGIN { print (f <= b * m ? "met" : "missed") }')
            goal="<= ${bound}x memcpy $verdict ($extra)" ;;
    init) goal="no higher than before" ;;
  esac
  printf '%-30s %12s %12s %11s   %s\n' "$name" "$(commas "$plain")" "$(commas "$fast")" "$ratio" "$goal"
}
row frame "frame without recalculation" memcpy 3.3
row flat "flat recalculation" ratio 0.10
row curve "curve recalculation" ratio 0.125
row p3 "BT.709->P3 recalculation" ratio 0.16
row smptec "SMPTE-C->BT.709 recalc." ratio 0.16
row init "initItm" init ""
