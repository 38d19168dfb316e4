#!/usr/bin/env bash
# Checks that the includes of the engine and of the lumivex tool point one
# way only. The engine (src/):
#
#   engine -> stats -> curve -> lut -> common -> include/ (lumivex.h)
#
# A file may include its own layer and the layers below it, never one above.
# platform/ (log and clock) is a leaf that every layer may include and that
# includes nothing of the engine. Only engine/ may include the header of the
# process-wide values, engine/process_state.h.
#
# The tool (tools/lumivex/):
#
#   main.cpp -> commands -> serve -> video -> plot -> session -> render -> cube -> metrics, reference -> media -> support
#
# with the same rule, every include named by its folder, and no folder of
# the tool named as one of the engine's. plot/ sits above
# session/ because the run plot draws the rows of session/frame_listing.
# render/ (the LUT and HDR light over whole frames) sits below session/, so
# that every command may render through it; video/ (the stages of the video
# command) sits above plot/, whose run plot it writes.
# metrics/ (figures over pictures of absolute light) and reference/ (the
# reference inverse tone mappers) stand side by side on media/ and support/.
# Only session/ includes engine headers (a header of src/, or of one of
# its folders); the public lumivex.h goes anywhere, and so do the engine's
# form table (common/kernel_form.h) and processor level
# (platform/kernel_level.h), which hold none of its state, for the tool's own
# kernels with several forms. A tool header may not
# have the path of an engine header, which it would hide from session/.
#
#   bash scripts/check-layering.sh                  src/ and tools/lumivex/ of this checkout
#   bash scripts/check-layering.sh SRC_DIR          only the engine in SRC_DIR
#   bash scripts/check-layering.sh --tool TOOL_DIR [SRC_DIR]
#                                                   only the tool in TOOL_DIR, engine headers from SRC_DIR
#   bash scripts/check-layering.sh --self-test      shows it refusing each kind of breach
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

tool_rank() {
  case $1 in
    support) echo 1 ;;
    media) echo 2 ;;
    metrics) echo 3 ;;
    reference) echo 3 ;;
    cube) echo 4 ;;
    render) echo 5 ;;
    session) echo 6 ;;
    plot) echo 7 ;;
    video) echo 8 ;;
    serve) echo 9 ;;
    commands) echo 10 ;;
    *) echo "" ;;
  esac
}

# Prints one line per breach in the tool folder, with engine headers looked
# up in the src/ folder; returns 1 if any.
check_tool() {
  local tool=$1 src=$2 failed=0 file rel layer line target target_layer n where engine_folders
  engine_folders=" $(find "$src" -mindepth 1 -maxdepth 1 -type d -printf '%f ' 2>/dev/null) "
  # One include path holds both trees: a folder of each with the same name
  # would let a tool header and an engine header be taken for one another.
  while IFS= read -r folder; do
    if [[ $engine_folders == *" $folder "* ]]; then
      echo "$folder/: the tool has a folder of the engine's name $folder/, on the same include path"
      failed=1
    fi
  done < <(find "$tool" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' 2>/dev/null | sort)
  while IFS= read -r file; do
    rel=${file#"$tool"/}
    layer=""
    [[ $rel == */* ]] && layer=${rel%%/*}  # files directly under the folder (main.cpp) are the top
    if [[ -n $layer && -z $(tool_rank "$layer") ]]; then
      echo "$rel: file in an unknown folder $layer/"
      failed=1
      continue
    fi
    if [[ $rel == *.h && -f $src/$rel ]]; then
      echo "$rel: has the path of the engine header $rel, which it hides from session/"
      failed=1
    fi
    n=0
    while IFS= read -r line; do
      n=$((n + 1))
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
      target=${BASH_REMATCH[1]}
      target_layer=${target%%/*}
      where="$rel:$n"
      [[ $target == lumivex.h || $target == common/kernel_form.h || $target == platform/kernel_level.h ]] && continue
      if [[ $target == "$target_layer" ]]; then
        echo "$where: include without a layer folder: $target"
        failed=1
        continue
      fi
      # A header of the tool, else of the engine (by its file or its folder).
      if [[ ! -f $tool/$target ]] && [[ -f $src/$target || $engine_folders == *" $target_layer "* ]]; then
        if [[ $layer != session ]]; then
          echo "$where: only session/ includes engine headers: $target"
          failed=1
        fi
        continue
      fi
      if [[ -z $(tool_rank "$target_layer") ]]; then
        echo "$where: include of an unknown folder: $target"
        failed=1
      elif [[ -n $layer ]] && (($(tool_rank "$target_layer") > $(tool_rank "$layer"))); then
        echo "$where: $layer/ includes upward into $target_layer/: $target"
        failed=1
      fi
    done <"$file"
  done < <(find "$tool" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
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
  # judge PREFIX TREE MAKE WHAT FILE LINE CHECK...: builds the tree with MAKE,
  # adds LINE to FILE (none for the clean tree) and expects CHECK to refuse
  # exactly the trees with an added line. PREFIX names the tree in messages.
  judge() {
    local prefix=$1 tree=$2 make=$3 what=$4 file=$5 line=$6 out
    shift 6
    "$make"
    if [[ -n $file ]]; then
      mkdir -p "$(dirname "$tree/$file")"
      printf '%s\n' "$line" >>"$tree/$file"
    fi
    if out=$("$@"); then
      if [[ -n $file ]]; then
        echo "self-test: not refused: $prefix$what"
        failed=1
      else
        echo "self-test: accepted: $prefix$what"
      fi
    else
      if [[ -n $file ]]; then
        echo "self-test: refused: $prefix$what ($out)"
      else
        echo "self-test: refused a clean ${prefix:+tool }tree: $out"
        failed=1
      fi
    fi
  }
  expect() { judge "" "$work/src" make_tree "$@" check "$work/src"; }
  expect "a clean tree" "" ""
  expect "lut/ including stats/" lut/lut_build.cpp '#include "stats/gain_update.h"'
  expect "common/ including lut/" common/lut_grid.h '#include "lut/lut_grid.h"'
  expect "curve/ including engine/" curve/grid_gains.cpp '#include "engine/frame_decision.h"'
  expect "stats/ reading the process-wide values" stats/gain_update.cpp '#include "engine/process_state.h"'
  expect "platform/ including common/" platform/engine_log.h '#include "common/lut_grid.h"'
  expect "platform/ including the public header" platform/engine_log.h '#include "lumivex.h"'
  expect "an include without its folder" lut/lut_build.cpp '#include "lut_grid.h"'
  expect "an include of an unknown folder" stats/gain_update.cpp '#include "tools/thing.h"'

  # The tool, with the engine headers it may read in a src/ of its own.
  make_tool_tree() {
    rm -rf "$work/tool" "$work/engine"
    mkdir -p "$work/engine"/{engine,lut,platform,common} "$work/tool"/{commands,video,plot,session,render,cube,media,support}
    touch "$work/engine/engine/process_state.h" "$work/engine/lut/gamut_matrices.h" "$work/engine/platform/wall_clock.h" \
      "$work/engine/common/kernel_form.h" "$work/engine/common/lut_grid.h" "$work/engine/platform/kernel_level.h"
    printf '#include "commands/replay.h"\n#include "support/tool_error.h"\n' >"$work/tool/main.cpp"
    printf '#include "plot/replay_plot.h"\n#include "session/frame_listing.h"\n' >"$work/tool/commands/replay.h"
    printf '#include "commands/replay.h"\n#include "cube/lut_table.h"\n#include "support/tool_error.h"\n' >"$work/tool/commands/replay.cpp"
    printf '#include "video/run_listing.h"\n' >"$work/tool/commands/video.cpp"
    printf '#include "plot/replay_plot.h"\n#include "render/lut_on_frame.h"\n#include "session/frame_listing.h"\n' >"$work/tool/video/run_listing.h"
    printf '#include "cube/lut_table.h"\n#include "media/image.h"\n' >"$work/tool/render/lut_on_frame.h"
    printf '#include "plot/svg_axes.h"\n#include "session/frame_listing.h"\n' >"$work/tool/plot/replay_plot.h"
    printf '#include <string>\n' >"$work/tool/plot/svg_axes.h"
    printf '#include "lumivex.h"\n#include "cube/lut_table.h"\n' >"$work/tool/session/frame_listing.h"
    printf '#include "engine/process_state.h"\n#include "session/frame_listing.h"\n' >"$work/tool/session/engine_session.cpp"
    printf '#include "lut/gamut_matrices.h"\n#include "media/image.h"\n' >"$work/tool/session/metadata_options.cpp"
    printf '#include "platform/wall_clock.h"\n' >"$work/tool/session/replay_clock.cpp"
    printf '#include "lumivex.h"\n#include "media/image.h"\n' >"$work/tool/cube/lut_table.h"
    printf '#include "common/kernel_form.h"\n#include "cube/lut_table.h"\n#include "platform/kernel_level.h"\n' >"$work/tool/cube/row_forms.h"
    printf '#include "support/tool_error.h"\n' >"$work/tool/media/image.h"
    printf '#include <string>\n' >"$work/tool/support/tool_error.h"
  }
  expect_tool() { judge "tool: " "$work/tool" make_tool_tree "$@" check_tool "$work/tool" "$work/engine"; }
  expect_tool "a clean tree" "" ""
  expect_tool "media/ including cube/" media/image.h '#include "cube/lut_table.h"'
  expect_tool "session/ including plot/" session/frame_listing.h '#include "plot/svg_axes.h"'
  expect_tool "plot/ including serve/" plot/replay_plot.h '#include "serve/explore_server.h"'
  expect_tool "plot/ including video/" plot/replay_plot.h '#include "video/run_listing.h"'
  expect_tool "video/ including serve/" video/run_listing.h '#include "serve/explore_server.h"'
  expect_tool "video/ including commands/" video/run_listing.h '#include "commands/replay.h"'
  expect_tool "render/ including session/" render/lut_on_frame.h '#include "session/frame_listing.h"'
  expect_tool "cube/ including render/" cube/lut_table.h '#include "render/lut_on_frame.h"'
  expect_tool "render/ including an engine header" render/lut_on_frame.h '#include "engine/process_state.h"'
  expect_tool "video/ including an engine header" video/run_listing.h '#include "platform/wall_clock.h"'
  expect_tool "serve/ including commands/" serve/explore_server.cpp '#include "commands/replay.h"'
  expect_tool "support/ including commands/" support/tool_error.h '#include "commands/replay.h"'
  expect_tool "an include without its folder" plot/replay_plot.h '#include "svg_axes.h"'
  expect_tool "commands/ including an engine header" commands/replay.cpp '#include "engine/process_state.h"'
  expect_tool "cube/ including the engine's lut/ header" cube/lut_table.h '#include "lut/gamut_matrices.h"'
  expect_tool "cube/ including another common/ header" cube/row_forms.h '#include "common/lut_grid.h"'
  expect_tool "main.cpp including an engine header" main.cpp '#include "platform/wall_clock.h"'
  expect_tool "an include of an unknown folder" commands/replay.cpp '#include "gui/window.h"'
  expect_tool "a file in an unknown folder" util/strings.cpp '#include "support/tool_error.h"'
  expect_tool "a tool header on an engine header's path" lut/gamut_matrices.h '#pragma once'
  expect_tool "a tool folder of an engine folder's name" platform/clock.h '#pragma once'
  if [[ $failed -ne 0 ]]; then
    echo "check-layering self-test FAILED" >&2
    return 1
  fi
  echo "check-layering self-test passed"
}

check_engine_folder() {
  if check "$1"; then
    echo "check-layering: includes in $1 point one way"
  else
    echo "check-layering: includes in $1 break the layering" >&2
    return 1
  fi
}

check_tool_folder() {
  if check_tool "$1" "$2"; then
    echo "check-layering: includes in $1 point one way"
  else
    echo "check-layering: includes in $1 break the layering" >&2
    return 1
  fi
}

case ${1:-} in
  --self-test) self_test ;;
  --tool)
    [[ $# -ge 2 ]] || { echo "usage: check-layering.sh --tool TOOL_DIR [SRC_DIR]" >&2; exit 2; }
    check_tool_folder "$2" "${3:-$root/src}" || exit 1
    ;;
  "")
    status=0
    check_engine_folder "$root/src" || status=1
    check_tool_folder "$root/tools/lumivex" "$root/src" || status=1
    exit $status
    ;;
  *) check_engine_folder "$1" || exit 1 ;;
esac
