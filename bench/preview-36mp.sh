#!/usr/bin/env bash
# Measures `lumivex preview` on a 36 MP picture against ffmpeg's lut3d filter
# on the same picture and .cube file, one run each: wall time and peak
# resident memory (GNU time -v).
#
#   bash bench/preview-36mp.sh [build-dir]
#
# The picture is the sample photograph astronaut.png scaled to 7360 x 4912
# by ffmpeg. Needs build/tools/lumivex, ffmpeg and /usr/bin/time.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"

ffmpeg -hide_banner -loglevel error -y -i "$samples/astronaut.png" -vf scale=7360:4912:flags=bicubic "$work/big.png"

measure() {  # label, command...: prints "label seconds peak-KB"
  local label=$1
  shift
  timed "$work/time" "$@" >/dev/null 2>&1
  read -r seconds kilobytes <"$work/time"
  echo "$label $seconds $kilobytes"
}

read -r _ ours oursKb < <(measure lumivex "$tool" preview "$work/big.png" --out "$work/big")
read -r _ theirs theirsKb < <(measure ffmpeg ffmpeg -hide_banner -loglevel error -y -i "$work/big.png" \
  -vf "lut3d=file=$work/big.cube:interp=tetrahedral" "$work/ffmpeg.png")
echo "36 MP preview: lumivex ${ours} s, peak ${oursKb} KB; ffmpeg lut3d ${theirs} s, peak ${theirsKb} KB"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "time ratio lumivex / ffmpeg: %.2f\n", a / b }'
