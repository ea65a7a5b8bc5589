#!/usr/bin/python3
# Memory of program and X server together: for each window size a private Xvfb
# with Render, its resident memory before the window opens and once the window,
# resized to that size, shows its page; beside it the bare SDL2 window surface.
#
# Usage: display_memory.py VORMIX1 BARE_WINDOW DATA_FILE [WxH ...]
#   sizes 960x720 1440x1080 2880x2160 unless given
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))
from xtools import Failed, connect, end_on_signals, find_window, peak_kib, program_env, spawn, start_xvfb, stop, \
    stop_all


def rss_kib(pid):
    """The process's resident memory now (VmRSS)."""
    for line in open('/proc/%d/status' % pid):
        if line.startswith('VmRSS:'):
            return int(line.split()[1])
    return 0


def measure(work, argv, size):
    """Xvfb's growth and the program's peak, in KiB, once its window of size has drawn."""
    server, display = start_xvfb(work, '%dx%dx24' % (size[0] + 64, size[1] + 64))
    try:
        x = connect(display)
        time.sleep(0.5)
        before = rss_kib(server.pid)
        program = spawn(argv, env=program_env(display, work), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        window = None
        while window is None:
            if time.monotonic() > deadline or program.poll() is not None:
                raise Failed('%s: no window' % argv[0])
            window = find_window(x, program.pid)
            time.sleep(0.05)
        time.sleep(0.5)
        window.configure(x=0, y=0, width=size[0], height=size[1])
        x.sync()
        time.sleep(1.5)  # the resize is drawn in full
        g = window.get_geometry()
        if (g.width, g.height) != tuple(size):
            raise Failed('%s: window is %dx%d, not %dx%d' % (argv[0], g.width, g.height, size[0], size[1]))
        grown, peak = rss_kib(server.pid) - before, peak_kib(program.pid)
        stop(program, 10)
        return grown, peak
    finally:
        stop(server)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__ or 'usage: display_memory.py VORMIX1 BARE_WINDOW DATA_FILE [WxH ...]')
    vormix1, bare, data = (os.path.abspath(a) for a in sys.argv[1:4])
    sizes = [tuple(int(n) for n in s.split('x')) for s in (sys.argv[4:] or ['960x720', '1440x1080', '2880x2160'])]
    end_on_signals()
    work = tempfile.mkdtemp(prefix='vormix1-display-memory-')
    try:
        copy = os.path.join(work, 'data.dat')
        shutil.copyfile(data, copy)
        print('%-10s %-22s %12s %12s %12s %8s' % ('window', 'program', 'program', 'Xvfb grew', 'together', 'vs bare'))
        for size in sizes:
            bare_total = None
            for name, argv in (('bare SDL2 surface', [bare, str(size[0]), str(size[1]), 'surface']),
                               ('vormix1', [vormix1, copy])):
                grown, peak = measure(work, argv, size)
                total = grown + peak
                bare_total = bare_total or total
                print('%-10s %-22s %8.1f MiB %8.1f MiB %8.1f MiB %7.2fx' % ('%dx%d' % size, name, peak / 1024,
                      grown / 1024, total / 1024, total / bare_total))
        return 0
    except Failed as failure:
        sys.exit(str(failure))
    finally:
        stop_all(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
