#!/usr/bin/python3
# Start-up time, peak memory and idle processor time of vormix1.exe under Wine
# on a private Xvfb (no GPU), measured as bench/startup.py measures the Linux
# program. Wine stays up between the starts (as Windows would be): the first
# start, which also creates the prefix, is not counted.
#
# Usage: startup_wine.py WINE_SH PREFIX VORMIX1.EXE DATA_FILE [ROUNDS]
# Peak memory is that of the program's own process; Wine's server and desktop
# processes are not counted.
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import startup
from xtools import Failed, connect, end_on_signals, program_env, start_xvfb, stop_all

SCREEN = '1600x1200x24'  # the window opens at 1280x960 on it


def main():
    if len(sys.argv) < 5:
        sys.exit('usage: startup_wine.py WINE_SH PREFIX VORMIX1.EXE DATA_FILE [ROUNDS]')
    wine_sh, prefix, exe, data = (os.path.abspath(a) for a in sys.argv[1:5])
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 9
    end_on_signals()
    work = tempfile.mkdtemp(prefix='vormix1-startup-wine-')
    server = None
    try:
        display = start_xvfb(work, SCREEN)[1]
        x = connect(display)
        env = program_env(display, os.environ.get('TMPDIR', '/tmp'))  # TMPDIR holds the wineserver's socket
        copy = os.path.join(work, 'data.dat')
        argv = ['bash', wine_sh, prefix, exe, copy]
        shutil.copyfile(data, copy)
        startup.one_start(x, argv, env)  # creates the prefix, starts Wine
        wine_env = dict(env, WINEPREFIX=prefix)
        server = subprocess.Popen(['wineserver', '-f', '-p'], env=wine_env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        times, memory = [], []
        for _ in range(rounds):
            shutil.copyfile(data, copy)
            ms, kib, size, _ = startup.one_start(x, argv, env)
            times.append(ms)
            memory.append(kib)
        print('vormix1.exe under Wine %s, Xvfb %s, window %dx%d, medians of %d starts:'
              % (subprocess.run(['wine', '--version'], capture_output=True, text=True).stdout.strip(), SCREEN,
                 size[0], size[1], rounds))
        print('  start to first frame %6.1f ms (%.1f to %.1f)   peak memory %7d KiB'
              % (statistics.median(times), min(times), max(times), statistics.median(memory)))
        shutil.copyfile(data, copy)
        ticks = startup.one_start(x, argv, env, startup.IDLE_SECONDS)[3]
        print('  while it waits %d s for a key: %d processor ticks of %d a second (utime + stime)'
              % (startup.IDLE_SECONDS, ticks, os.sysconf('SC_CLK_TCK')))
        return 0
    except Failed as failure:
        sys.exit(str(failure))
    finally:
        stop_all(10)
        if server is not None:
            subprocess.run(['wineserver', '-k'], env=dict(os.environ, WINEPREFIX=prefix))
            server.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
