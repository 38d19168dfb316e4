#!/usr/bin/env bash
# scripts/demo.sh's picture option: a name from the sample folder or a path,
# and the outputs named after the picture.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/demo-picture.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/samples" "$work/elsewhere" "$work/here"
touch "$work/samples/moon.png" "$work/samples/rocket.jpg" "$work/samples/astronaut.png" \
  "$work/elsewhere/moon.png" "$work/here/own.png" "$work/here/astronaut.png"
cd "$work/here"

failed=0
expect() {
  local what=$1 expected=$2 got=$3
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $what: expected '$expected', got '$got'" >&2
    failed=1
  else
    echo "ok: $what"
  fi
}

expect "a sample name" "$work/samples/moon.png" "$(demo_picture moon.png "$work/samples")"
expect "a sample name without extension" "$work/samples/rocket.jpg" "$(demo_picture rocket "$work/samples")"
expect "the sample folder before the current one" "$work/samples/astronaut.png" \
  "$(demo_picture astronaut.png "$work/samples")"
expect "a path" "$work/elsewhere/moon.png" "$(demo_picture "$work/elsewhere/moon.png" "$work/samples")"
expect "a relative path" "../elsewhere/moon.png" "$(demo_picture ../elsewhere/moon.png "$work/samples")"
expect "a file in the current folder" "own.png" "$(demo_picture own.png "$work/samples")"
if demo_picture nothing.png "$work/samples" 2>/dev/null; then
  echo "FAIL: a missing picture was accepted" >&2
  failed=1
else
  echo "ok: a missing picture is refused"
fi
expect "output name of a path" "moon" "$(demo_output_name "$work/elsewhere/moon.png")"
expect "output name of a JPEG" "rocket" "$(demo_output_name "$work/samples/rocket.jpg")"
expect "output name with dots" "my.photo" "$(demo_output_name "/x/my.photo.png")"
exit $failed
