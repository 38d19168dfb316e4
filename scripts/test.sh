#!/usr/bin/env bash
# Builds Lumivex and runs its test suite.
#
#   bash scripts/test.sh [extra cmake configure arguments]
#
# Installs what is missing (scripts/install-deps.sh), configures into build/
# (LUMIVEX_BUILD_DIR overrides it), builds every target with all cores and runs
# ctest. Extra arguments go to the configure step, for example
#   bash scripts/test.sh -DCMAKE_CXX_FLAGS=-Werror -DCMAKE_C_FLAGS=-Werror
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${LUMIVEX_BUILD_DIR:-$root/build}
build_type=${LUMIVEX_BUILD_TYPE:-RelWithDebInfo}
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

echo "test.sh: configuring $build_dir ($build_type)"
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" "$@"

echo "test.sh: building with $jobs jobs"
cmake --build "$build_dir" --parallel "$jobs"

echo "test.sh: running the tests"
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error --parallel "$jobs"
