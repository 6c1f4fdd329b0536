#!/usr/bin/env python3
"""velmora --check with the fast algorithms against their own tools, in turns in the same run, the
page cache warm (each file read right before each run: the kernel here pages out what is left
untouched for a few seconds):
  - BLAKE3, one 2 GiB file: against b3sum --check and b3sum --no-mmap --check (goal: 1.25 times the
    faster of the two);
  - BLAKE3, 20,000 files of 4 KiB: against b3sum --check (goal: 1.5 times);
  - XXH128, the 2 GiB file: against xxhsum -c (goal: at least 0.9 times its speed);
  - CRC32 (an SFV list), the 2 GiB file: against rhash -c (goal: at least its speed).
Prints the median of each and the ratio of the tool's time over velmora's (above 1: velmora is faster).
    python3 bench/shell/fast_bench.py [path/to/velmora] [runs] [--cpus=LIST] [--size-mib=N] [--folder=DIR]
--cpus runs every command on those processors only (taskset -c), to measure as on a machine with fewer."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

args = [a for a in sys.argv[1:] if not a.startswith("--")]
options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
program = os.path.realpath(args[0] if args else "build/velmora")
runs = int(args[1]) if len(args) > 1 else 5
size_mib = int(options.get("size-mib", "2048"))
folder_root = options.get("folder", "/tmp")
pinned = ["taskset", "-c", options["cpus"]] if "cpus" in options else []

for tool in ("b3sum", "xxhsum", "rhash"):
    if shutil.which(tool) is None:
        sys.exit(f"missing: {tool} (apt-get install b3sum xxhash rhash)")


def read_whole(paths):
    for path in paths:
        with open(path, "rb") as f:
            while f.read(1 << 24):
                pass


def timed(command, cwd, warm):
    read_whole(warm)
    start = time.perf_counter()
    done = subprocess.run(pinned + command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(command)}")
    return elapsed


def compare(title, cases, cwd, warm):
    """Cases: (name, command), velmora's first. Runs them in turns; prints medians and ratios."""
    times = {name: [] for name, _ in cases}
    for _ in range(runs):
        for name, command in cases:
            times[name].append(timed(command, cwd, warm))
    print(f"\n{title}")
    own = statistics.median(times[cases[0][0]])
    for name, _ in cases:
        median = statistics.median(times[name])
        print(f"  {name:34} {median:8.3f} s   {median / own:5.2f} x velmora's time")
    return own, {name: statistics.median(t) for name, t in times.items()}


def write_list(cwd, command, list_name):
    listing = subprocess.run(command, cwd=cwd, capture_output=True, check=True).stdout
    with open(os.path.join(cwd, list_name), "wb") as f:
        f.write(listing)


with tempfile.TemporaryDirectory(dir=folder_root) as work:
    big = os.path.join(work, "big.bin")
    with open(big, "wb") as f:
        block = os.urandom(1 << 20)
        for i in range(size_mib):
            f.write(block[i % 251:] + block[: i % 251])
    write_list(work, ["b3sum", "big.bin"], "B3SUMS")
    write_list(work, ["xxhsum", "-H2", "big.bin"], "big.xxh128")
    write_list(work, ["rhash", "--sfv", "big.bin"], "big.sfv")
    print(f"one file of {size_mib} MiB, {runs} runs each, in turns" + (f", on processors {options['cpus']}" if pinned else ""))

    own, medians = compare(
        "BLAKE3, one large file",
        [("velmora --check B3SUMS", [program, "--check", "B3SUMS"]),
         ("b3sum --check B3SUMS", ["b3sum", "--check", "B3SUMS"]),
         ("b3sum --no-mmap --check B3SUMS", ["b3sum", "--no-mmap", "--check", "B3SUMS"])],
        work, [big])
    faster = min(medians["b3sum --check B3SUMS"], medians["b3sum --no-mmap --check B3SUMS"])
    print(f"  goal: the faster b3sum / velmora >= 1.25: {faster / own:.2f}")

    own, medians = compare(
        "XXH128, one large file",
        [("velmora --check big.xxh128", [program, "--check", "big.xxh128"]),
         ("xxhsum -c big.xxh128", ["xxhsum", "-c", "big.xxh128"])],
        work, [big])
    print(f"  goal: xxhsum / velmora >= 0.9: {medians['xxhsum -c big.xxh128'] / own:.2f}")

    own, medians = compare(
        "CRC32 (SFV), one large file",
        [("velmora --check big.sfv", [program, "--check", "big.sfv"]),
         ("rhash -c big.sfv", ["rhash", "-c", "big.sfv"])],
        work, [big])
    print(f"  goal: rhash / velmora >= 1: {medians['rhash -c big.sfv'] / own:.2f}")
    os.remove(big)

    small = os.path.join(work, "small")
    os.mkdir(small)
    names = []
    for i in range(20000):
        name = f"f{i:05}"
        with open(os.path.join(small, name), "wb") as f:
            f.write(os.urandom(4096))
        names.append(name)
    with open(os.path.join(small, "B3SUMS"), "wb") as f:
        for start in range(0, len(names), 1000):
            f.write(subprocess.run(["b3sum"] + names[start:start + 1000], cwd=small, capture_output=True,
                                   check=True).stdout)
    own, medians = compare(
        "BLAKE3, 20,000 files of 4 KiB",
        [("velmora --check B3SUMS", [program, "--check", "B3SUMS"]),
         ("b3sum --check B3SUMS", ["b3sum", "--check", "B3SUMS"])],
        small, [os.path.join(small, n) for n in names])
    print(f"  goal: b3sum / velmora >= 1.5: {medians['b3sum --check B3SUMS'] / own:.2f}")
