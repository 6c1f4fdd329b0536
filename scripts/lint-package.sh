#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and runs lintian over it: prints everything
# lintian says and fails when it reports an error (E:). Slow, so not one of the tests.
#   scripts/lint-package.sh            the package of the build in BUILD_DIR (default build)
# Needs lintian (apt-get install --no-install-recommends lintian).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed: apt-get install --no-install-recommends lintian" >&2
  exit 2
fi
if [ ! -f "$build_dir/CPackConfig.cmake" ]; then
  echo "no build in $build_dir: run scripts/dev.sh build first" >&2
  exit 2
fi

cmake --build "$build_dir"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$out" >/dev/null)
deb=$(find "$out" -maxdepth 1 -name 'velmora_*.deb' | head -n 1)
[ -n "$deb" ] || { echo "cpack made no package" >&2; exit 2; }

echo "lintian $(basename "$deb"):"
report=$(lintian --display-info --pedantic "$deb" 2>&1 || true)
[ -z "$report" ] || printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -q '^E:'; then
  echo "lintian reports errors" >&2
  exit 1
fi
echo "no errors"
