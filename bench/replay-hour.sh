#!/usr/bin/env bash
# Measures `lumivex replay` on an hour of video at 30 fps (108,000 frames):
# wall time and peak resident memory (GNU time -v), one run.
#
#   bash bench/replay-hour.sh [build-dir]
#
# Every third frame carries its 256 counts inline, the others name one of
# three sample photographs; the ratio changes every 100 s.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"

awk -v samples="$samples" 'BEGIN {
  srand(1); split("coffee.png chelsea.png astronaut.png", pictures, " ")
  t = 1700000000000000
  for (k = 0; k < 108000; k++) {
    ratio = (int(k / 3000) % 2 == 0) ? "0.5" : "0.4"
    if (k % 3 == 0) {
      h = "["; for (b = 0; b < 256; b++) h = h (b ? "," : "") int(rand() * 5000); h = h "]"
    } else {
      h = "\"" samples "/" pictures[int(k / 900) % 3 + 1] "\""
    }
    printf "{\"time\": %.0f, \"ratio\": %s, \"status\": 3, \"mode\": \"video\", \"videoMaxRatio\": 20, \"histogram\": %s}\n", t, ratio, h
    t += 33333
  }
}' >"$work/hour.jsonl"

timed "$work/time" "$tool" replay "$work/hour.jsonl" --plot "$work/hour.svg" >"$work/hour.csv"
read -r seconds kilobytes <"$work/time"
echo "replay of $(($(wc -l <"$work/hour.csv") - 1)) frames: ${seconds} s, peak ${kilobytes} KB"
