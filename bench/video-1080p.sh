#!/usr/bin/env bash
# Measures `lumivex video` on 1080p clips made from the sample photographs:
# frames per second against ffmpeg's lut3d filter on the same clip and .cube
# (both writing 10-bit HEVC with libx265, preset fast), and peak resident
# memory on a 10-second and a 60-second clip. One run each.
#
#   bash bench/video-1080p.sh [build-dir]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"

clip() {  # seconds, output: two photographs, a hard cut half-way, 30 fps, 1080p
  local half
  half=$(awk -v s="$1" 'BEGIN { print s / 2 }')
  ffmpeg -hide_banner -loglevel error -y \
    -loop 1 -framerate 30 -t "$half" -i "$samples/astronaut.png" \
    -loop 1 -framerate 30 -t "$half" -i "$samples/coffee.png" \
    -filter_complex "[0]scale=1920:1080,setsar=1[a];[1]scale=1920:1080,setsar=1[b];[a][b]concat=n=2:v=1,format=yuv420p" \
    -c:v libx264 -preset ultrafast -crf 12 "$2"
}

clip 10 "$work/ten.mp4"
clip 60 "$work/sixty.mp4"
"$tool" preview "$samples/astronaut.png" --out "$work/lut" --status 3 >/dev/null

timed "$work/t-ours" "$tool" video "$work/ten.mp4" --out "$work/ours.mp4" >/dev/null 2>&1
timed "$work/t-ffmpeg" ffmpeg -hide_banner -loglevel error -y -i "$work/ten.mp4" \
  -vf "lut3d=file=$work/lut.cube:interp=tetrahedral,format=yuv420p10le" \
  -c:v libx265 -preset fast -crf 16 -x265-params log-level=error "$work/ffmpeg.mp4" >/dev/null 2>&1
timed "$work/t-sixty" "$tool" video "$work/sixty.mp4" --out "$work/ours60.mp4" >/dev/null 2>&1

read -r ours oursKb <"$work/t-ours"
read -r theirs _ <"$work/t-ffmpeg"
read -r sixty sixtyKb <"$work/t-sixty"
awk -v a="$ours" -v b="$theirs" -v s="$sixty" -v k10="$oursKb" -v k60="$sixtyKb" 'BEGIN {
  printf "1080p, 300 frames: lumivex video %.1f fps (%.2f s), ffmpeg lut3d %.1f fps (%.2f s), time ratio %.2f\n",
         300 / a, a, 300 / b, b, a / b
  printf "peak memory: 10 s clip %d KB, 60 s clip %d KB (%.1f fps)\n", k10, k60, 1800 / s
}'
