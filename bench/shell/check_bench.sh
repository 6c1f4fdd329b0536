#!/bin/bash
# velmora --check against the coreutils tool's -c (sha1sum -c by default) and rhash -c on the same
# files in the same run: 20,000 files of 4 KiB, 100,000 files of 200 bytes in one folder and 4 files
# of 512 MiB with the page cache warm, and the 4 files of 512 MiB read cold (the page cache dropped
# before each run: needs root, left out otherwise). Prints the median of each, the ratios (the
# other tool's time over velmora's: above 1 means velmora is faster) and the peak memory of each.
# Then velmora --audit against velmora --check of the same list, on the 100,000 files and on
# 1,000,000 empty files in folders of 1,000: what the audit adds (its folder's scan, the files no
# line names) against find -type f over the same folder.
#   bash bench/shell/check_bench.sh [path/to/velmora] [rounds] [sha1|sha256|sha512|blake2b|md5] [all|check|audit]
# Needs the Debian packages rhash and time besides coreutils.
set -euo pipefail
program=$(realpath "${1:-build/velmora}")
rounds=${2:-5}
algorithm=${3:-sha1}
sets=${4:-all}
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

# velmora --audit against velmora --check of the folder's list (made beforehand) and find -type f
# over the folder, in turns, warmed by one run of each: the audit's ratio to the check, and what it
# adds to the check (the scan and the files no line names) against find.
measure_audit() {
  local name=$1 folder=$2
  (cd "$folder" && find . -type f >/dev/null && "$program" --check --quiet "$list" >/dev/null 2>&1 &&
    "$program" --audit --quiet "$list" >/dev/null 2>&1)
  local finds=() checks=() audits=() line
  for ((i = 0; i < rounds; i++)); do
    line=$(cd "$folder" && measure_once find . -type f); finds+=("$line")
    line=$(cd "$folder" && measure_once "$program" --check --quiet "$list"); checks+=("$line")
    line=$(cd "$folder" && measure_once "$program" --audit --quiet "$list"); audits+=("$line")
  done
  local f c a am
  f=$(printf '%s\n' "${finds[@]}" | cut -d' ' -f1 | median)
  c=$(printf '%s\n' "${checks[@]}" | cut -d' ' -f1 | median)
  a=$(printf '%s\n' "${audits[@]}" | cut -d' ' -f1 | median)
  am=$(printf '%s\n' "${audits[@]}" | cut -d' ' -f2 | median)
  printf '%-30s check %7.3f s  audit %7.3f s  audit / check %5.2f  audit - check %7.3f s  find %7.3f s  (audit - check) / find %5.2f  audit peak %7d KB\n' \
    "$name" "$c" "$a" "$(awk -v a="$a" -v c="$c" 'BEGIN { print a / c }')" \
    "$(awk -v a="$a" -v c="$c" 'BEGIN { print a - c }')" "$f" \
    "$(awk -v a="$a" -v c="$c" -v f="$f" 'BEGIN { print (a - c) / f }')" "$am"
}

# A million empty files in folders of 1,000, and their list: every line holds the empty file's digest.
make_million() {
  local folder=$1 empty d
  mkdir -p "$folder"
  for d in $(seq -f '%04g' 0 999); do
    mkdir "$folder/d$d"
    (cd "$folder/d$d" && touch $(seq -f 'f%06g' 0 999))
  done
  empty=$("$tool" </dev/null | cut -d' ' -f1)
  (cd "$folder" && find . -type f -name 'f*' | sort | sed "s|^\./|$empty  |" >"$list")
}

mkdir -p "$work/small" "$work/tiny" "$work/large"
head -c $((100000 * 200)) /dev/urandom | split -b 200 -a 6 -d - "$work/tiny/f"

echo "$(nproc) cores; median of $rounds rounds"
if [ "$sets" != audit ]; then
  head -c $((20000 * 4096)) /dev/urandom | split -b 4096 -a 5 -d - "$work/small/f"
  for i in 1 2 3 4; do head -c $((512 * 1024 * 1024)) /dev/urandom >"$work/large/f$i"; done
  echo "columns: the tool, rhash, velmora; ratios: the tool's and rhash's time over velmora's"
  measure "20000 x 4 KiB" "$work/small"
  measure "100000 x 200 B, one folder" "$work/tiny"
  measure "4 x 512 MiB" "$work/large"
  if $cold; then
    measure "4 x 512 MiB" "$work/large" cold
  else
    echo "4 x 512 MiB (cold): left out, dropping the page cache needs root"
  fi
  rm -rf "$work/small" "$work/large"
fi
if [ "$sets" != check ]; then
  [ -f "$work/tiny/$list" ] ||
    (cd "$work/tiny" && find . -type f -name 'f*' -print0 | sort -z | xargs -0 "$tool" >"$list")
  measure_audit "100000 x 200 B, one folder" "$work/tiny"
  rm -rf "$work/tiny"
  make_million "$work/million"
  measure_audit "1000000 empty, 1000 folders" "$work/million"
fi
