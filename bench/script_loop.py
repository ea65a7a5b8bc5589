#!/usr/bin/env python3
"""The options for scripts as a script runs them: one vormix1 process per
file. Times one --set on one file (median of ROUNDS starts) and a loop over
COUNT copies of the example file, one --set each, and the same loop of
--check and of --get; the figure per file is the loop's time over COUNT.

Usage: script_loop.py PROGRAM EXAMPLE [COUNT] [ROUNDS]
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
        for what, argv in [("--set", lambda k, name: [program, "--set", "1.1=%d" % (200 + k), name]),
                           ("--check", lambda k, name: [program, "--check", name]),
                           ("--get", lambda k, name: [program, "--get", "1.1", name])]:
            start = time.perf_counter()
            for k, name in enumerate(names):
                run(argv(k, name))
            total = time.perf_counter() - start
            print("%d files, one %s each: %.2f s, %.2f ms a file" % (count, what, total, total / count * 1e3))
        print("the folder was %s" % base)


if __name__ == "__main__":
    main()
