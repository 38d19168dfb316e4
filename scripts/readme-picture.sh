#!/usr/bin/env bash
# Makes docs/hdr-side-by-side.png, the picture in the README: on top the SDR
# side-by-side of a sample photograph (both halves relative to the raised
# panel's peak), below it the HDR side-by-side (PQ AVIF, absolute light)
# tone-mapped for an SDR screen by ffmpeg (zscale to linear light at 100 cd/m^2
# = 1.0, BT.709 primaries, Hable's curve), in 256 colours to stay small.
#
#   bash scripts/readme-picture.sh      (after a build into build/)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${LUMIVEX_BUILD_DIR:-$root/build}
samples=${LUMIVEX_SAMPLE_IMAGES_DIR:-/usr/local/share/lumivex/sample-images}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -hide_banner -loglevel error -y -i "$samples/astronaut.png" -vf scale=320:320:flags=lanczos \
  -pix_fmt rgb24 "$work/astronaut.png"
"$build_dir/tools/lumivex" preview "$work/astronaut.png" --out "$work/a" --ratio 0.5 --hdr pq
ffmpeg -hide_banner -loglevel error -y -i "$work/a.hdr-side-by-side.avif" \
  -vf "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=pc,format=rgb24" \
  "$work/tone-mapped.png"
mkdir -p "$root/docs"
ffmpeg -hide_banner -loglevel error -y -i "$work/a.side-by-side.png" -i "$work/tone-mapped.png" \
  -filter_complex "[0]pad=iw:ih+6:0:0:black[top];[top][1]vstack,split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a" \
  -frames:v 1 "$root/docs/hdr-side-by-side.png"
echo "readme-picture.sh: wrote $root/docs/hdr-side-by-side.png"
