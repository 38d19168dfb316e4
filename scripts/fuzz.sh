#!/usr/bin/env bash
# Fuzzes initItm and inverseToneMapping for a bounded time (fuzz/itm_fuzzer.cpp).
#
#   bash scripts/fuzz.sh [seconds]        default 120
#
# Builds the libFuzzer target with clang-14, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (LUMIVEX_FUZZ_BUILD_DIR overrides
# it), checks that fuzz/corpus/ is what fuzz/write_seeds.cpp writes, replays
# every input in fuzz/regressions/, then fuzzes from the seeds for the given
# time. LUMIVEX_FUZZ_JOBS=N runs N fuzzing processes side by side (default 1).
# The corpus the run grows stays in <build>/corpus and is picked up again by
# the next run; an input that fails a check is kept in <build>/findings/.
# Exits non-zero on any finding.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-120}
build=$(realpath -m "${LUMIVEX_FUZZ_BUILD_DIR:-$root/build-fuzz}")
jobs=${LUMIVEX_FUZZ_JOBS:-1}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]] || ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: [LUMIVEX_FUZZ_JOBS=N] bash scripts/fuzz.sh [seconds]" >&2
  exit 2
fi

bash "$root/scripts/install-deps.sh"

echo "fuzz.sh: building the fuzz target in $build"
cmake -S "$root" -B "$build" \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror \
  -DLUMIVEX_BUILD_FUZZERS=ON -DLUMIVEX_BUILD_SHARED=OFF -DLUMIVEX_BUILD_TESTS=OFF \
  -DLUMIVEX_BUILD_BENCHMARKS=OFF -DLUMIVEX_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target lumivex_itm_fuzzer lumivex_write_seeds
fuzzer=$build/fuzz/lumivex_itm_fuzzer

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The committed seeds must be the ones the seed writer produces today.
mkdir "$work/seeds"
"$build/fuzz/lumivex_write_seeds" "$work/seeds"
if ! diff -r "$work/seeds" "$root/fuzz/corpus" >/dev/null; then
  echo "fuzz.sh: fuzz/corpus/ differs from what lumivex_write_seeds writes; regenerate it with" >&2
  echo "  $build/fuzz/lumivex_write_seeds fuzz/corpus" >&2
  diff -r "$work/seeds" "$root/fuzz/corpus" >&2 || true
  exit 1
fi
echo "fuzz.sh: fuzz/corpus/ holds the $(find "$root/fuzz/corpus" -type f | wc -l) seeds the seed writer produces"

# Inputs that once failed replay cleanly.
shopt -s nullglob
regressions=("$root"/fuzz/regressions/*)
shopt -u nullglob
if [[ ${#regressions[@]} -gt 0 ]]; then
  "$fuzzer" "${regressions[@]}" >"$work/regressions.log" 2>&1 || {
    cat "$work/regressions.log" >&2
    echo "fuzz.sh: a regression input fails again" >&2
    exit 1
  }
  echo "fuzz.sh: ${#regressions[@]} regression inputs replay cleanly"
fi

corpus=$build/corpus
findings=$build/findings
mkdir -p "$corpus" "$findings" "$work/run"
rm -f "$findings"/*
options=(-max_total_time="$seconds" -max_len=8192 -timeout=30 -rss_limit_mb=2048
  -print_final_stats=1 -artifact_prefix="$findings/")

echo "fuzz.sh: fuzzing for ${seconds}s with $jobs process(es)"
status=0
if [[ $jobs -eq 1 ]]; then
  "$fuzzer" "${options[@]}" "$corpus" "$root/fuzz/corpus" >"$work/run/fuzz-0.log" 2>&1 || status=$?
else
  (cd "$work/run" && "$fuzzer" "${options[@]}" -jobs="$jobs" -workers="$jobs" \
    "$corpus" "$root/fuzz/corpus" >"$work/run/driver.log" 2>&1) || status=$?
fi

executions=0
for log in "$work/run"/fuzz-*.log; do
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  executions=$((executions + ${n:-0}))
done
rm -f "$build"/fuzz-*.log
cp "$work/run"/fuzz-*.log "$build/"
shopt -s nullglob
found=("$findings"/*)
shopt -u nullglob

echo "fuzz.sh: $executions executions in ${seconds}s, $(find "$corpus" -type f | wc -l) inputs in $corpus," \
  "${#found[@]} findings"
if [[ $status -ne 0 || ${#found[@]} -gt 0 || $executions -eq 0 ]]; then
  for log in "$work/run"/fuzz-*.log; do
    grep -E -A 30 'lumivex fuzz:|ERROR:|runtime error:' "$log" | head -n 60 >&2 || true
  done
  for f in "${found[@]}"; do echo "finding: $f (replay: $fuzzer $f)" >&2; done
  if grep -q 'libFuzzer: run interrupted' "$work/run"/fuzz-*.log; then
    echo "fuzz.sh: the run was interrupted (SIGINT) before its time was up" >&2
  fi
  echo "fuzz.sh: FAILED (libFuzzer exit code $status); logs in $build/fuzz-*.log" >&2
  exit 1
fi
