#!/usr/bin/env bash
# The manual page formats without a single warning from man or groff (bad macros, lines that
# cannot be broken, unknown escapes). Skips (77) where neither formatter is installed.
set -uo pipefail
page=$1

if command -v man >/dev/null 2>&1; then
  formatter=(man -l --warnings -E UTF-8 "$page")
elif command -v groff >/dev/null 2>&1; then
  formatter=(groff -man -ww -z "$page")
else
  echo "SKIP: neither man nor groff is installed"
  exit 77
fi

# man pipes through groff; a narrow terminal width makes it try harder to break the long lines.
warnings=$(MANWIDTH=80 "${formatter[@]}" 2>&1 >/dev/null)
status=$?
if [ $status -ne 0 ] || [ -n "$warnings" ]; then
  echo "FAIL: ${formatter[*]} exited $status with:"
  printf '%s\n' "$warnings"
  exit 1
fi
echo "PASS: ${formatter[*]} has no warnings"
