#!/usr/bin/python3
# Start-up time and peak memory of vormix1 side by side with a bare SDL2
# program showing one frame, in one run on one private Xvfb (no GPU): each
# program is started in turn, several rounds, and the medians are compared.
#
# Usage: startup.py VORMIX1 BARE_WINDOW DATA_FILE [ROUNDS [SCREEN]]
#   ROUNDS  starts of each program, 9 unless given; SCREEN  Xvfb's, 1024x768x24
# A first start of vormix1, not counted, warms the caches and gives the size
# of its window, which the bare program then opens too.
# Start to first frame: from just before the process is started until the
# centre of its window shows the page's blue. Peak memory: VmHWM of the
# process once the frame is up. Last, one more start of vormix1 waits 10 s for
# a key: the processor ticks (utime + stime) it takes meanwhile should be none.
# Exit status 1 when vormix1 misses a goal.
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))
from xtools import (BLUE, EGA_RGB, Failed, connect, end_on_signals, find_window, peak_kib, program_env, spawn,
                    start_xvfb, stop, stop_all)

GOAL_TIME, GOAL_MEMORY = 1.2, 1.5
IDLE_SECONDS = 10


def centre_is_blue(window):
    """Whether most of the 32x32 pixels at the window's centre are EGA blue."""
    from Xlib import X, error
    try:
        g = window.get_geometry()
        image = window.get_image(g.width // 2 - 16, g.height // 2 - 16, 32, 32, X.ZPixmap, 0xFFFFFFFF)
    except error.XError:
        return False
    d = image.data
    blue = sum(1 for i in range(0, len(d), 4) if (d[i + 2], d[i + 1], d[i]) == EGA_RGB[BLUE])
    return blue * 2 > 32 * 32


def cpu_ticks(pid):
    """utime + stime of the process, in clock ticks."""
    fields = open('/proc/%d/stat' % pid).read().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])


def first_frame(x, program, argv, started):
    """The program's window once its centre shows the page."""
    while True:
        if time.monotonic() - started > 20:
            raise Failed('%s: no first frame within 20 s' % argv[0])
        if program.poll() is not None:
            raise Failed('%s ended with status %d before its first frame' % (argv[0], program.returncode))
        window = find_window(x, program.pid)  # looked up anew: a GL window may be made twice
        if window is not None and centre_is_blue(window):
            return window
        time.sleep(0.002)


def one_start(x, argv, env, idle=0):
    """Milliseconds to the first frame, the peak memory in KiB, the window's size and
    the processor ticks taken over idle seconds of waiting after the frame (0: no wait)."""
    started = time.monotonic()
    # No hook before exec: it would make the start slower than a plain one.
    program = spawn(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=None)
    try:
        window = first_frame(x, program, argv, started)
        elapsed = (time.monotonic() - started) * 1000
        time.sleep(0.2)   # what it allocates right after the frame counts too
        window = find_window(x, program.pid) or window  # a GL window may have been made anew meanwhile
        g = window.get_geometry()
        ticks = 0
        if idle:
            time.sleep(0.8)   # the rest of start-up is not waiting
            before = cpu_ticks(program.pid)
            time.sleep(idle)
            ticks = cpu_ticks(program.pid) - before
        return elapsed, peak_kib(program.pid), (g.width, g.height), ticks
    finally:
        stop(program, 10)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__ or 'usage: startup.py VORMIX1 BARE_WINDOW DATA_FILE [ROUNDS]')
    vormix1, bare, data = (os.path.abspath(a) for a in sys.argv[1:4])
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 9
    screen = sys.argv[5] if len(sys.argv) > 5 else '1024x768x24'
    end_on_signals()
    work = tempfile.mkdtemp(prefix='vormix1-startup-')
    try:
        display = start_xvfb(work, screen)[1]
        x = connect(display)
        env = program_env(display, work)
        starts = []

        # A copy of its own for each start: the start before it ended by
        # SIGTERM, which leaves its values in the journal beside its file.
        def fresh_data():
            starts.append(os.path.join(work, 'data%d.dat' % len(starts)))
            with open(data, 'rb') as source, open(starts[-1], 'wb') as copy:
                copy.write(source.read())
            return starts[-1]
        _, _, size, _ = one_start(x, [vormix1, fresh_data()], env)
        programs = [
            ('bare SDL2, window surface', [bare, str(size[0]), str(size[1]), 'surface']),
            ('vormix1', [vormix1]),
            ('bare SDL2, accelerated renderer', [bare, str(size[0]), str(size[1]), 'renderer']),
        ]
        figures = {name: ([], []) for name, _ in programs}
        for _ in range(rounds):
            for name, argv in programs:
                ms, kib, _, _ = one_start(x, argv + [fresh_data()] if argv[0] == vormix1 else argv, env)
                figures[name][0].append(ms)
                figures[name][1].append(kib)
        print('start to first frame and peak memory, medians of %d starts under Xvfb %s, window %dx%d:'
              % (rounds, screen, size[0], size[1]))
        for name, _ in programs:
            ms, kib = figures[name]
            print('  %-34s %6.1f ms (%.1f to %.1f)   %7d KiB' % (name, statistics.median(ms), min(ms), max(ms),
                                                              statistics.median(kib)))
        base_ms, base_kib = (statistics.median(v) for v in figures['bare SDL2, window surface'])
        ms, kib = (statistics.median(v) for v in figures['vormix1'])
        time_ratio, memory_ratio = ms / base_ms, kib / base_kib
        print('vormix1 against the bare window surface: %.2fx the time (goal %.1fx), %.2fx the memory (goal %.1fx)'
              % (time_ratio, GOAL_TIME, memory_ratio, GOAL_MEMORY))
        ticks = one_start(x, [vormix1, fresh_data()], env, IDLE_SECONDS)[3]
        print('vormix1 while it waits %d s for a key: %d processor ticks of %d a second (utime + stime)'
              % (IDLE_SECONDS, ticks, os.sysconf('SC_CLK_TCK')))
        met = time_ratio <= GOAL_TIME and memory_ratio <= GOAL_MEMORY
        print('goals met' if met else 'GOALS NOT MET')
        return 0 if met else 1
    except Failed as failure:
        sys.exit(str(failure))
    finally:
        stop_all(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
