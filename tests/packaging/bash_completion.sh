#!/usr/bin/env bash
# The installed bash completion, sourced into a plain bash without bash-completion's helpers:
# options, the algorithms after --algorithm, the forms after --format and file names otherwise.
set -uo pipefail
script=$1

# shellcheck source=/dev/null
source "$script" || { echo "FAIL: sourcing $script"; exit 1; }
failures=0

# Completes the words of a command line whose last word is being typed; prints the answers sorted,
# on one line.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _velmora velmora "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]:-}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local wanted=$1; shift
  local got
  got=$(complete_line "$@")
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: completing '$*' gave '$got', not '$wanted'"
    failures=$((failures + 1))
  fi
}

if ! complete -p velmora >/dev/null 2>&1; then
  echo "FAIL: the script registers no completion for velmora"
  failures=$((failures + 1))
fi

expect "--algorithm" velmora --al
expect "--check --create" velmora --c
expect "blake2b blake3 crc32 md5 sha1 sha224 sha256 sha384 sha512 xxh128 xxh3 xxh32 xxh64" velmora --create x --algorithm ""
expect "blake2b blake3 crc32 md5 sha1 sha224 sha256 sha384 sha512 xxh128 xxh3 xxh32 xxh64" velmora --create x -a ""
expect "sha224 sha256" velmora --algorithm sha2
expect "sfv sum tag velmora" velmora --format ""
# "--format=t" as bash splits it at the "=", and as one word where "=" does not break words.
expect "sha384" velmora --algorithm = sha38
expect "sfv sum tag velmora" velmora --format =
expect "tag" velmora --format = t
expect "--algorithm=sha384" velmora --algorithm=sha38
expect "--format=tag" velmora --format=t

# File names where a path is wanted, and after -o.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/list.sha256" "$dir/listing file.txt"
expect "$dir/list.sha256 $dir/listing file.txt" velmora "$dir/li"
expect "$dir/list.sha256 $dir/listing file.txt" velmora --create x -o "$dir/li"
expect "$dir/list.sha256" velmora --check "$dir/list."
# After "--" a word that starts with a dash is a path too.
touch "$dir/-odd"
expect "$dir/-odd" velmora -- "$dir/-o"

[ $failures -eq 0 ] || exit 1
echo "PASS: velmora's bash completion"
