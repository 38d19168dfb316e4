#!/usr/bin/env bash
# Measures `lumivex video` against ffmpeg's lut3d filter on the same job:
# 1080p30, 600 frames, the same .cube (the engine's LUT of the first frame,
# from preview), both writing 10-bit HEVC with libx265 at the same preset and
# CRF. Two clips: two photographs with a hard cut half-way (still pictures)
# and a moving test pattern. The two programs run alternately, RUNS times
# each (default 3), so that load from elsewhere on the machine falls on both;
# the ratio of the fastest runs is the figure, each run's is printed too.
# Then the peak resident memory of `lumivex video` on a 10-second and a
# 60-second clip, which must not grow with the clip's length.
#
#   bash bench/video-1080p.sh [build-dir]
#   RUNS=5 PRESET=medium CRF=20 CLIPS=pattern bash bench/video-1080p.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"

runs=${RUNS:-3}
preset=${PRESET:-fast}
crf=${CRF:-16}
clips=${CLIPS:-"photos pattern"}

photos() {  # seconds, output: two photographs, a hard cut half-way, 30 fps, 1080p
  local half
  half=$(awk -v s="$1" 'BEGIN { print s / 2 }')
  ffmpeg -hide_banner -loglevel error -y \
    -loop 1 -framerate 30 -t "$half" -i "$samples/astronaut.png" \
    -loop 1 -framerate 30 -t "$half" -i "$samples/coffee.png" \
    -filter_complex "[0]scale=1920:1080,setsar=1[a];[1]scale=1920:1080,setsar=1[b];[a][b]concat=n=2:v=1,format=yuv420p" \
    -c:v libx264 -preset ultrafast -crf 12 "$2"
}

pattern() {  # seconds, output: a moving test pattern, 30 fps, 1080p
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$1" \
    -vf format=yuv420p -c:v libx264 -preset ultrafast -crf 12 "$2"
}

"$tool" preview "$samples/astronaut.png" --out "$work/lut" --status 3 >/dev/null

for name in $clips; do
  "$name" 20 "$work/$name.mp4"
  for ((run = 1; run <= runs; ++run)); do
    timed "$work/t-ours-$run" "$tool" video "$work/$name.mp4" --out "$work/ours.mp4" \
      --preset "$preset" --crf "$crf" >/dev/null 2>&1
    timed "$work/t-ffmpeg-$run" ffmpeg -hide_banner -loglevel error -y -i "$work/$name.mp4" \
      -vf "lut3d=file=$work/lut.cube:interp=tetrahedral,format=yuv420p10le" \
      -c:v libx265 -preset "$preset" -crf "$crf" -x265-params log-level=error "$work/ffmpeg.mp4" >/dev/null 2>&1
    read -r ours _ <"$work/t-ours-$run"
    read -r theirs _ <"$work/t-ffmpeg-$run"
    echo "$ours $theirs"
  done >"$work/times-$name"
  awk -v name="$name" -v preset="$preset" -v crf="$crf" '
    { ours[NR] = $1; theirs[NR] = $2
      printf "%s run %d: lumivex video %.2f s, ffmpeg lut3d %.2f s, ratio %.2f\n", name, NR, $1, $2, $1 / $2
      if (NR == 1 || $1 < bestOurs) bestOurs = $1
      if (NR == 1 || $2 < bestTheirs) bestTheirs = $2 }
    END { printf "%s, 1080p30, 600 frames, x265 preset %s crf %s: fastest lumivex video %.2f s (%.1f fps), fastest ffmpeg %.2f s (%.1f fps), time ratio %.2f\n",
                 name, preset, crf, bestOurs, 600 / bestOurs, bestTheirs, 600 / bestTheirs, bestOurs / bestTheirs }' \
    "$work/times-$name"
done

photos 10 "$work/ten.mp4"
photos 60 "$work/sixty.mp4"
timed "$work/t-ten" "$tool" video "$work/ten.mp4" --out "$work/ours10.mp4" >/dev/null 2>&1
timed "$work/t-sixty" "$tool" video "$work/sixty.mp4" --out "$work/ours60.mp4" >/dev/null 2>&1
read -r _ tenKb <"$work/t-ten"
read -r sixty sixtyKb <"$work/t-sixty"
awk -v s="$sixty" -v k10="$tenKb" -v k60="$sixtyKb" 'BEGIN {
  printf "peak memory: 10 s clip %d KB, 60 s clip %d KB (%.1f fps)\n", k10, k60, 1800 / s
}'
