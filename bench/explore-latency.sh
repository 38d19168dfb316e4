#!/usr/bin/env bash
# Measures the explore page's latency: from a change of the ratio slider to
# the new picture decoded and shown, in headless Chromium, for a 12 MP photo
# (astronaut.png scaled to 4000 x 3000 by ffmpeg) at the interaction size.
# Goal: under 150 ms (median).
#
#   bash bench/explore-latency.sh [build-dir]
#
# Needs build/tools/lumivex, ffmpeg, chromium and the browser test's npm
# packages (installed here into the build tree if they are not yet).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"

browser_dir=$build/tools/tests/browser
bash "$root/tools/tests/browser/install_packages.sh" "$browser_dir" >/dev/null
cp "$root/bench/explore_latency.mjs" "$browser_dir/"
ffmpeg -hide_banner -loglevel error -y -i "$samples/astronaut.png" -vf scale=4000:3000:flags=bicubic "$work/photo-12mp.png"
node "$browser_dir/explore_latency.mjs" "$tool" "$work/photo-12mp.png" 30
