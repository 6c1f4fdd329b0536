#!/usr/bin/env bash
# The shell's program loads no window library, and once installed it finds the window's program
# where the package puts it. Usage: shell_and_window.sh BUILD_DIR
set -euo pipefail
build=$1
program=$build/velmora
if ldd "$program" | grep -E 'libQt6(Gui|Widgets|DBus|XcbQpa)'; then
  echo "velmora links a window library" >&2
  exit 1
fi
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null
# Moved away from the build tree, the program must start the installed window, which then says
# that it has no display.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/usr/bin/velmora" 2>&1 >/dev/null) && status=0 || status=$?
if [ "$status" != 2 ] || [[ "$err" != *"the window needs a display"* ]]; then
  echo "installed velmora did not start the installed window: status $status: $err" >&2
  exit 1
fi
[ -x "$prefix/usr/libexec/velmora/velmora-window" ]
[ ! -e "$prefix/usr/bin/velmora-window" ]
