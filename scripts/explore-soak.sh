#!/usr/bin/env bash
# A bounded soak of `lumivex explore` on 127.0.0.1: idle, slow, flooding,
# oversized, slow-body and non-reading clients against the running program
# while a normal client's requests must each be answered within a second,
# then SIGTERM must end it within two seconds leaving no file
# (scripts/explore_soak.py says what each client does).
#
#   bash scripts/explore-soak.sh [LUMIVEX] [SECONDS]
#
# LUMIVEX defaults to build/tools/lumivex, SECONDS (of normal requests) to 12.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lumivex=${1:-$root/build/tools/lumivex}
seconds=${2:-12}
if [[ ! -x $lumivex ]]; then
  echo "$lumivex was not built" >&2
  exit 1
fi
# Each hostile connection is a file descriptor of the server's and the client's.
ulimit -n 4096 2>/dev/null || true
python3 "$root/scripts/explore_soak.py" "$lumivex" "$root/tools/example/room.png" "$seconds"
