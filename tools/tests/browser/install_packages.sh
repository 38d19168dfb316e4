#!/usr/bin/env bash
# Installs the browser test's npm packages, exactly as package-lock.json pins
# them, into DIR (a copy of this folder in the build tree). Runs `npm ci`
# only when DIR's packages were not installed from this very lock file.
#
#   bash install_packages.sh DIR
#
# Exit status 77 (skipped) when node or npm is missing, unless CI is set.
set -euo pipefail
dir=$1
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "no node or npm on PATH (Debian: apt-get install nodejs npm)"
  [[ -n ${CI:-} ]] && exit 1
  exit 77
fi
stamp="$dir/node_modules/.installed-from-lock"
if [[ -f $stamp ]] && cmp -s "$stamp" "$dir/package-lock.json"; then
  echo "npm packages already installed from this package-lock.json"
  exit 0
fi
cd "$dir"
npm ci --no-audit --no-fund
cp package-lock.json "$stamp"
