#!/usr/bin/env bash
# Checks that the engine's includes point one way only:
#
#   engine -> stats -> curve -> lut -> common -> include/ (lumivex.h)
#
# A file may include its own layer and the layers below it, never one above.
# platform/ (log and clock) is a leaf that every layer may include and that
# includes nothing of the engine. Only engine/ may include the header of the
# process-wide values, engine/process_state.h.
#
#   bash scripts/check-layering.sh [SRC_DIR]   default: src/ of this checkout
#   bash scripts/check-layering.sh --self-test shows it refusing each kind of breach
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

rank() {
  case $1 in
    common) echo 1 ;;
    lut) echo 2 ;;
    curve) echo 3 ;;
    stats) echo 4 ;;
    engine) echo 5 ;;
    *) echo "" ;;
  esac
}

# Prints one line per breach under the given src/ folder; returns 1 if any.
check() {
  local src=$1 failed=0 file layer line target target_layer n
  while IFS= read -r file; do
    layer=${file#"$src"/}
    layer=${layer%%/*}
    [[ $layer == "$file" || $layer == *.* ]] && continue  # files directly under src/
    n=0
    while IFS= read -r line; do
      n=$((n + 1))
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
      target=${BASH_REMATCH[1]}
      target_layer=${target%%/*}
      where="${file#"$src"/}:$n"
      if [[ $target == lumivex.h ]]; then
        if [[ $layer == platform ]]; then
          echo "$where: platform/ is a leaf and includes nothing of the engine: $target"
          failed=1
        fi
        continue
      fi
      if [[ $target == "$target_layer" ]]; then
        echo "$where: include without a layer folder: $target"
        failed=1
        continue
      fi
      if [[ $target == engine/process_state.h && $layer != engine ]]; then
        echo "$where: only engine/ may include the process-wide values: $target"
        failed=1
        continue
      fi
      if [[ $layer == platform ]]; then
        if [[ $target_layer != platform ]]; then
          echo "$where: platform/ is a leaf and includes nothing of the engine: $target"
          failed=1
        fi
        continue
      fi
      [[ $target_layer == platform ]] && continue
      if [[ -z $(rank "$target_layer") ]]; then
        echo "$where: include of an unknown folder: $target"
        failed=1
      elif [[ -z $(rank "$layer") ]]; then
        echo "$where: file in an unknown folder $layer/ includes $target"
        failed=1
      elif (($(rank "$target_layer") > $(rank "$layer"))); then
        echo "$where: $layer/ includes upward into $target_layer/: $target"
        failed=1
      fi
    done <"$file"
  done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  return $failed
}

self_test() {
  local work failed=0
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  make_tree() {
    rm -rf "$work/src"
    mkdir -p "$work/src"/{engine,stats,curve,lut,common,platform}
    printf '#include "engine/process_state.h"\n#include "stats/gain_update.h"\n#include "platform/engine_log.h"\n' >"$work/src/engine/driver.cpp"
    printf '#include "curve/curve_params.h"\n#include "lut/lut_build.h"\n#include "common/lut_grid.h"\n' >"$work/src/stats/gain_update.cpp"
    printf '#include "lut/colour_encoding.h"\n#include "common/lut_grid.h"\n#include "lumivex.h"\n' >"$work/src/curve/grid_gains.cpp"
    printf '#include "common/lut_grid.h"\n#include <cmath>\n' >"$work/src/lut/lut_build.cpp"
    printf '#include "lumivex.h"\n#include "platform/engine_log.h"\n' >"$work/src/common/lut_grid.h"
    printf '#include <android/log.h>\n#include "platform/wall_clock.h"\n' >"$work/src/platform/engine_log.h"
  }
  expect() {
    local what=$1 file=$2 line=$3 out
    make_tree
    if [[ -n $file ]]; then printf '%s\n' "$line" >>"$work/src/$file"; fi
    if out=$(check "$work/src"); then
      if [[ -n $file ]]; then
        echo "self-test: not refused: $what"
        failed=1
      else
        echo "self-test: accepted: $what"
      fi
    else
      if [[ -n $file ]]; then
        echo "self-test: refused: $what ($out)"
      else
        echo "self-test: refused a clean tree: $out"
        failed=1
      fi
    fi
  }
  expect "a clean tree" "" ""
  expect "lut/ including stats/" lut/lut_build.cpp '#include "stats/gain_update.h"'
  expect "common/ including lut/" common/lut_grid.h '#include "lut/lut_grid.h"'
  expect "curve/ including engine/" curve/grid_gains.cpp '#include "engine/frame_decision.h"'
  expect "stats/ reading the process-wide values" stats/gain_update.cpp '#include "engine/process_state.h"'
  expect "platform/ including common/" platform/engine_log.h '#include "common/lut_grid.h"'
  expect "platform/ including the public header" platform/engine_log.h '#include "lumivex.h"'
  expect "an include without its folder" lut/lut_build.cpp '#include "lut_grid.h"'
  expect "an include of an unknown folder" stats/gain_update.cpp '#include "tools/thing.h"'
  if [[ $failed -ne 0 ]]; then
    echo "check-layering self-test FAILED" >&2
    return 1
  fi
  echo "check-layering self-test passed"
}

case ${1:-} in
  --self-test) self_test ;;
  *)
    src=${1:-$root/src}
    if check "$src"; then
      echo "check-layering: includes in $src point one way"
    else
      echo "check-layering: includes in $src break the layering" >&2
      exit 1
    fi
    ;;
esac
