#!/usr/bin/env bash
# The menu entry passes desktop-file-validate: hints are printed, a warning or an error fails.
# Skips (77) without desktop-file-validate.
set -uo pipefail
entry=$1

if ! command -v desktop-file-validate >/dev/null 2>&1; then
  echo "SKIP: desktop-file-validate is not installed"
  exit 77
fi
output=$(desktop-file-validate "$entry" 2>&1)
status=$?
[ -z "$output" ] || printf '%s\n' "$output"
if [ $status -ne 0 ] || printf '%s\n' "$output" | grep -Eq ': (error|warning):'; then
  echo "FAIL: desktop-file-validate reports warnings or errors"
  exit 1
fi
echo "PASS: $entry"
