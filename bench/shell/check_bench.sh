#!/bin/bash
# velmora --check against the coreutils tool's -c (sha1sum -c by default) on the same files in the same
# run, page cache warm: 20,000 files of 4 KiB, and 4 files of 512 MiB. Prints the median of each and
# the ratio (the tool's time over velmora's: above 1 means velmora is faster).
#   bash bench/shell/check_bench.sh [path/to/velmora] [rounds] [sha1|sha256|sha512|blake2b|md5]
set -euo pipefail
program=$(realpath "${1:-build/velmora}")
rounds=${2:-5}
algorithm=${3:-sha1}
case "$algorithm" in
  sha1 | sha224 | sha256 | sha384 | sha512 | md5) tool=${algorithm}sum ;;
  blake2b) tool=b2sum ;;
  *)
    echo "unknown algorithm: $algorithm (sha1, sha256, sha512, blake2b or md5)" >&2
    exit 2
    ;;
esac
# The list is named after its tool, which is how velmora --check tells its algorithm.
list=list.$tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds of one run of the command, output thrown away; a failed check stops the benchmark.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() {
  local name=$1 folder=$2
  (cd "$folder" && find . -type f -name 'f*' -print0 | sort -z | xargs -0 "$tool" >"$list")
  # Both read the same list, beside the files; the page cache is warmed by one untimed run of each.
  (cd "$folder" && "$tool" -c --quiet "$list" >/dev/null)
  (cd "$folder" && "$program" --check --quiet "$list" >/dev/null 2>&1)
  local reference=() ours=()
  for ((i = 0; i < rounds; i++)); do
    reference+=("$(cd "$folder" && seconds "$tool" -c --quiet "$list")")
    ours+=("$(cd "$folder" && seconds "$program" --check --quiet "$list")")
  done
  local r o
  r=$(printf '%s\n' "${reference[@]}" | median)
  o=$(printf '%s\n' "${ours[@]}" | median)
  printf '%-24s %s -c %8.3f s   velmora --check %8.3f s   speed ratio %5.2f\n' "$name" "$tool" "$r" "$o" \
    "$(awk -v r="$r" -v o="$o" 'BEGIN { print r / o }')"
}

mkdir -p "$work/small" "$work/large"
head -c $((20000 * 4096)) /dev/urandom | split -b 4096 -a 5 -d - "$work/small/f"
for i in 1 2 3 4; do head -c $((512 * 1024 * 1024)) /dev/urandom >"$work/large/f$i"; done

echo "$(nproc) cores; median of $rounds rounds"
measure "20000 x 4 KiB" "$work/small"
measure "4 x 512 MiB" "$work/large"
