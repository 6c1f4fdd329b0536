#!/usr/bin/env bash
# The software-centre entry validates with appstreamcli, offline: infos and pedantic remarks are
# printed and accepted, a warning or an error fails. Skips (77) without appstreamcli.
set -uo pipefail
metainfo=$1
desktop_entry=$2

if ! command -v appstreamcli >/dev/null 2>&1; then
  echo "SKIP: appstreamcli is not installed"
  exit 77
fi

output=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)
status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ] || printf '%s\n' "$output" | grep -q '^[EW]:'; then
  echo "FAIL: appstreamcli reports warnings or errors"
  exit 1
fi

# The launchable names the desktop entry the package installs, by its installed name.
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
if [ "$launchable" != "$(basename "$desktop_entry")" ]; then
  echo "FAIL: the launchable is \"$launchable\", the desktop entry is installed as $(basename "$desktop_entry")"
  exit 1
fi
echo "PASS: $metainfo"
