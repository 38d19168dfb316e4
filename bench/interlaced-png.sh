#!/usr/bin/env bash
# Measures reading an interlaced PNG at the default pixel limit (16384 x
# 16384, 8 and 16 bits) with `lumivex curve`, which streams the picture once:
# wall time and peak resident memory (GNU time -v). The reader holds the
# even rows, at most 256 MiB of them at a time, while the seventh pass gives
# the odd ones; a picture with more even rows is decoded again for every
# band.
#
#   bash bench/interlaced-png.sh [build-dir]
#
# The pictures are made here by python3 (zlib): Adam7 passes of a pattern.
# Needs build/tools/lumivex, python3 and /usr/bin/time.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"

make_png() {  # width height depth path
  python3 - "$@" <<'PY'
import struct, sys, zlib
width, height, depth, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
pixel = 3 * depth // 8
packer = zlib.compressobj(6)
parts = []
for x0, y0, dx, dy in [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]:
    w, h = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
    if w <= 0 or h <= 0:
        continue
    row = b'\x01' + bytes((7 * i) % 256 for i in range(w * pixel))  # Sub filter: a ramp of steps
    for _ in range(h):
        parts.append(packer.compress(row))
parts.append(packer.flush())
data = b''.join(parts)
with open(path, 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, 2, 0, 0, 1)))
    for k in range(0, len(data), 1 << 20):
        f.write(chunk(b'IDAT', data[k:k + (1 << 20)]))
    f.write(chunk(b'IEND', b''))
PY
}

for depth in 8 16; do
  make_png 16384 16384 "$depth" "$work/interlaced$depth.png"
  timed "$work/time" "$tool" curve "$work/interlaced$depth.png" -o "$work/curve.svg" >/dev/null 2>&1
  read -r seconds kilobytes <"$work/time"
  echo "16384 x 16384 interlaced, $depth-bit: ${seconds} s, peak ${kilobytes} KB"
done
