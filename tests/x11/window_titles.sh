#!/bin/bash
# The titles the window system shows for the main window and for a message box, exactly as the
# program sets them: nothing may append the application's name. Runs the program under its own
# X server.
set -euo pipefail
program=$1

if [ -z "${VELMORA_UNDER_X:-}" ]; then
  exec env VELMORA_UNDER_X=1 xvfb-run -a -s "-screen 0 1000x720x24" bash "$0" "$@"
fi
unset QT_QPA_PLATFORM

home=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

# Prints the title of the first visible window whose title matches $1, within 20 seconds.
title_of() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1)
  [ -n "$id" ] || { echo "no window titled like '$1'" >&2; exit 1; }
  xdotool getwindowname "$id"
  echo "$id" >"$home/last-id"
}

HOME=$home XDG_CONFIG_HOME=$home/config "$program" &
pid=$!

main_title=$(title_of '^Velmora')
main=$(cat "$home/last-id")
if [ "$main_title" != "Velmora" ]; then
  echo "main window titled '$main_title', not 'Velmora'" >&2
  exit 1
fi

# Generate over the empty list answers with an information box.
xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 200 200
xdotool key ctrl+g
box_title=$(title_of '^Information')
if [ "$box_title" != "Information" ]; then
  echo "message box titled '$box_title', not 'Information'" >&2
  exit 1
fi
echo "main window 'Velmora', message box 'Information'"
