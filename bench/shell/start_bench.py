#!/usr/bin/env python3
"""How long the shell's program takes to check a list of one small file, against velmora --version
(the program doing nothing but load QtCore: the floor) and sha1sum -c on the same list, in turns in
the same run: the start-up a script pays for every file it checks alone. Also the window's program
asked for its version, which loads the widgets as the shell once did.
    python3 bench/shell/start_bench.py [path/to/velmora] [runs]
Prints the median of each, its ratio to sha1sum -c, and the median of the round by round ratios of
the check to --version (the goal: at most 1.15)."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

program = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/velmora")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 100
window = os.path.join(os.path.dirname(program), "velmora-window")

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "f"), "wb") as f:
        f.write(b"a small file\n")
    listing = subprocess.run(["sha1sum", "f"], cwd=folder, capture_output=True, check=True).stdout
    with open(os.path.join(folder, "SHA1SUMS"), "wb") as f:
        f.write(listing)
    commands = {
        "sha1sum -c": ["sha1sum", "-c", "SHA1SUMS"],
        "velmora --check": [program, "--check", "SHA1SUMS"],
        "velmora --version": [program, "--version"],
    }
    if os.access(window, os.X_OK):
        commands["velmora-window --version"] = [window, "--version"]
    times = {name: [] for name in commands}
    for name, command in commands.items():
        subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    for _ in range(runs):
        for name, command in commands.items():
            start = time.perf_counter()
            subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[name].append(time.perf_counter() - start)

reference = statistics.median(times["sha1sum -c"])
for name, samples in times.items():
    median = statistics.median(samples)
    print(f"{name:28} {median * 1000:7.2f} ms   {median / reference:5.2f} x sha1sum -c")
ratios = [check / floor for check, floor in zip(times["velmora --check"], times["velmora --version"])]
ratio = statistics.median(ratios)
print(f"velmora --check / velmora --version, round by round: {ratio:.3f} (goal: at most 1.15: "
      f"{'met' if ratio <= 1.15 else 'NOT MET'})")
