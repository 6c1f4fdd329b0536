#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the program and then runs it or its tests.
#   scripts/dev.sh run     install what is missing, build, start the program
#   scripts/dev.sh test    install what is missing, build, run every test headless
#   scripts/dev.sh build   install what is missing and build
# Environment: BUILD_DIR (default build), BUILD_TYPE (default RelWithDebInfo),
#              VELMORA_SANITIZE=ON for AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
build_type=${BUILD_TYPE:-RelWithDebInfo}
sanitize=${VELMORA_SANITIZE:-OFF}

install_missing() {
  local wanted missing=()
  wanted=$(grep -v -e '^#' -e '^[[:space:]]*$' "$root/scripts/packages.txt")
  for pkg in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S "$root" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="$build_type" -DVELMORA_WERROR="$werror" -DVELMORA_SANITIZE="$sanitize" >/dev/null
  cmake --build "$build_dir" --parallel "$(nproc)"
}

cmd=${1:-}
case "$cmd" in
  run)
    install_missing
    build
    exec "$build_dir/velmora"
    ;;
  test)
    install_missing
    build
    export QT_QPA_PLATFORM=offscreen
    cd "$build_dir"
    ctest --output-on-failure --parallel "$(nproc)" --timeout 1200
    ;;
  build)
    install_missing
    build
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 2
    ;;
esac
