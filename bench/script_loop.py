#!/usr/bin/env python3
"""The options for scripts as a script runs them: one vormix1 process per
file. Times one --set on one file (median of ROUNDS starts) and a loop over
COUNT copies of the example file, one --set each, and the same loop of
--check and of --get; the figure per file is the loop's time over COUNT.
With FLOOR (bench/script_floor.cpp), the same loop of the least program that
does a --set's file steps, and the --set loop's ratio to it.

Usage: script_loop.py PROGRAM EXAMPLE [COUNT] [ROUNDS] [FLOOR]
The files go to $VORMIX1_BENCH_DIR (default /tmp), as its disk decides."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    program, example = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 21
    floor = sys.argv[5] if len(sys.argv) > 5 else None
    base = os.environ.get("VORMIX1_BENCH_DIR", "/tmp")
    with tempfile.TemporaryDirectory(prefix="vormix1-script-loop-", dir=base) as folder:
        one = os.path.join(folder, "one.dat")
        shutil.copy(example, one)
        times = []
        for k in range(rounds):
            start = time.perf_counter()
            run([program, "--set", "1.1=%d" % (200 + k), one])
            times.append(time.perf_counter() - start)
        print("one --set on one file: %.2f ms (median of %d)" % (statistics.median(times) * 1e3, rounds))
        names = [os.path.join(folder, "run%04d.dat" % k) for k in range(count)]
        for name in names:
            shutil.copy(example, name)
        loops = [("--set", lambda k, name: [program, "--set", "1.1=%d" % (200 + k), name]),
                 ("--check", lambda k, name: [program, "--check", name]),
                 ("--get", lambda k, name: [program, "--get", "1.1", name])]
        if floor:
            loops.append(("floor", lambda k, name: [floor, name, "%d" % (300 + k)]))
        per_file = {}
        for what, argv in loops:
            start = time.perf_counter()
            for k, name in enumerate(names):
                run(argv(k, name))
            total = time.perf_counter() - start
            per_file[what] = total / count
            print("%d files, one %s each: %.2f s, %.2f ms a file" % (count, what, total, total / count * 1e3))
        if floor:
            print("--set against the floor: %.2fx" % (per_file["--set"] / per_file["floor"]))
        print("the folder was %s" % base)


if __name__ == "__main__":
    main()
