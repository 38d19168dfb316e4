# The preamble of the bench/*.sh scripts, sourced with the script's own
# arguments: strict mode, the checkout, the build directory (first argument,
# default build/), the tool, the sample photographs and a scratch directory
# that is removed on exit.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
tool=$build/tools/lumivex
samples=${LUMIVEX_SAMPLE_IMAGES_DIR:-/usr/local/share/lumivex/sample-images}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# timed OUT COMMAND...: runs the command under GNU time, which writes
# "SECONDS PEAK-KB" to OUT; the command's own output goes where the caller
# sends it.
timed() {
  local out=$1
  shift
  /usr/bin/time -f "%e %M" -o "$out" "$@"
}
