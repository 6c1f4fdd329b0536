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
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# A fresh desktop often runs its own updates at first boot: wait for apt's locks
# (up to ten minutes) instead of failing at once. dpkg's lock is waited for by apt
# itself; the package lists' lock is not, so a refused update is tried again.
apt_get() {
  local sudo=() tries=0 log
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  log=$(mktemp)
  while true; do
    if "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$log"; then
      cat "$log" >&2
      rm -f "$log"
      return 0
    fi
    if grep -q 'Could not get lock' "$log" && [ "$tries" -lt 120 ]; then
      [ "$tries" -eq 0 ] && echo "Waiting for another package manager to finish..." >&2
      tries=$((tries + 1))
      sleep 5
      continue
    fi
    cat "$log" >&2
    rm -f "$log"
    return 1
  done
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
