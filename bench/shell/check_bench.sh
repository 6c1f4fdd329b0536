#!/bin/bash
# velmora --check against the coreutils tool's -c (sha1sum -c by default) and rhash -c on the same
# files in the same run: 20,000 files of 4 KiB, 100,000 files of 200 bytes in one folder and 4 files
# of 512 MiB with the page cache warm, and the 4 files of 512 MiB read cold (the page cache dropped
# before each run: needs root, left out otherwise). Prints the median of each, the ratios (the
# other tool's time over velmora's: above 1 means velmora is faster) and the peak memory of each.
#   bash bench/shell/check_bench.sh [path/to/velmora] [rounds] [sha1|sha256|sha512|blake2b|md5]
# Needs the Debian packages rhash and time besides coreutils.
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
for needed in rhash /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "missing: $needed (apt-get install rhash time)" >&2; exit 2; }
done
# The list is named after its tool, which is how velmora --check tells its algorithm.
list=list.$tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cold=false
[ -w /proc/sys/vm/drop_caches ] && cold=true
drop_caches() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

# "seconds kilobytes" of one run of the command in the current folder, output thrown away; a failed
# check stops the benchmark.
measure_once() {
  local report
  report=$(mktemp)
  /usr/bin/time -f '%e %M' -o "$report" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  cat "$report"
  rm -f "$report"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Times the three checkers in turns on the folder's list; with "cold", after dropping the cache.
measure() {
  local name=$1 folder=$2 temperature=${3:-warm}
  (cd "$folder" && find . -type f -name 'f*' -print0 | sort -z | xargs -0 "$tool" >"$list")
  # Warmed by one untimed run of each, or not at all.
  if [ "$temperature" = warm ]; then
    (cd "$folder" && "$tool" -c --quiet "$list" >/dev/null && rhash -c --skip-ok "$list" >/dev/null &&
      "$program" --check --quiet "$list" >/dev/null 2>&1)
  fi
  local tools=() rhashes=() ours=() line
  for ((i = 0; i < rounds; i++)); do
    [ "$temperature" = cold ] && drop_caches
    line=$(cd "$folder" && measure_once "$tool" -c --quiet "$list"); tools+=("$line")
    [ "$temperature" = cold ] && drop_caches
    line=$(cd "$folder" && measure_once rhash -c --skip-ok "$list"); rhashes+=("$line")
    [ "$temperature" = cold ] && drop_caches
    line=$(cd "$folder" && measure_once "$program" --check --quiet "$list"); ours+=("$line")
  done
  local t r o tm rm om
  t=$(printf '%s\n' "${tools[@]}" | cut -d' ' -f1 | median)
  r=$(printf '%s\n' "${rhashes[@]}" | cut -d' ' -f1 | median)
  o=$(printf '%s\n' "${ours[@]}" | cut -d' ' -f1 | median)
  tm=$(printf '%s\n' "${tools[@]}" | cut -d' ' -f2 | median)
  rm=$(printf '%s\n' "${rhashes[@]}" | cut -d' ' -f2 | median)
  om=$(printf '%s\n' "${ours[@]}" | cut -d' ' -f2 | median)
  printf '%-30s %s -c %7.3f s  rhash -c %7.3f s  velmora %7.3f s  ratios %5.2f %5.2f  peak %6d %6d %6d KB\n' \
    "$name ($temperature)" "$tool" "$t" "$r" "$o" \
    "$(awk -v a="$t" -v o="$o" 'BEGIN { print a / o }')" "$(awk -v a="$r" -v o="$o" 'BEGIN { print a / o }')" \
    "$tm" "$rm" "$om"
}

mkdir -p "$work/small" "$work/tiny" "$work/large"
head -c $((20000 * 4096)) /dev/urandom | split -b 4096 -a 5 -d - "$work/small/f"
head -c $((100000 * 200)) /dev/urandom | split -b 200 -a 6 -d - "$work/tiny/f"
for i in 1 2 3 4; do head -c $((512 * 1024 * 1024)) /dev/urandom >"$work/large/f$i"; done

echo "$(nproc) cores; median of $rounds rounds; columns: the tool, rhash, velmora; ratios: the tool's and rhash's time over velmora's"
measure "20000 x 4 KiB" "$work/small"
measure "100000 x 200 B, one folder" "$work/tiny"
measure "4 x 512 MiB" "$work/large"
if $cold; then
  measure "4 x 512 MiB" "$work/large" cold
else
  echo "4 x 512 MiB (cold): left out, dropping the page cache needs root"
fi
