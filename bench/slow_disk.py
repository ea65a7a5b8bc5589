#!/usr/bin/python3
# The echo of a stored value on a slow disk (docs/performance.md, "A slow
# disk"): the program in the terminal back end on a pseudo-terminal, with
# bench/slow_fsync.cpp preloaded so that every flush takes 200 ms, against
# the same disk as it is. Each round opens the edit box, types a value and
# stores it with Enter, and sends Down 8 ms after the Enter: the time from
# each key to the first byte of its echo. Goal: every echo within 20 ms.
#
# Usage: bench/slow_disk.py VORMIX1 SLOW_FSYNC_SO [DATA_FILE] (scripts/measure.sh slow-disk)
import os
import select
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal import QUIET_S, Session, Terminal  # noqa: E402

ROUNDS = 10
DOWN_AFTER_S = 0.008


def chunks_until(s, until, quiet=True):
    """The times at which bytes came, until until has passed (and, with
    quiet, the program has sent nothing for a while)."""
    times, quiet_since = [], time.monotonic()
    while time.monotonic() < until or (quiet and time.monotonic() - quiet_since < QUIET_S):
        if select.select([s.fd], [], [], 0.005)[0]:
            now = time.monotonic()
            s.received += os.read(s.fd, 1 << 20)
            times.append(now)
            quiet_since = now
    return times


def store_and_move(s, value):
    """Enter stores value, Down follows 8 ms later: their echoes in seconds,
    each the first bytes after its key (Down's after the Enter's, which they
    cannot come before)."""
    s.key(b'\r')  # the edit box
    for digit in value:
        s.key(digit.encode())
    enter = time.monotonic()
    os.write(s.fd, b'\r')
    times = chunks_until(s, enter + DOWN_AFTER_S, quiet=False)
    down = time.monotonic()
    os.write(s.fd, b'\x1b[B')
    times += chunks_until(s, down)
    if not times:
        return float('inf'), float('inf')
    enter_echo = times[0]
    after = [t for t in times[1:] if t >= down] if enter_echo >= down else [t for t in times if t >= down]
    return enter_echo - enter, (after[0] - down) if after else float('inf')


def measure(program, source, work, preload):
    data = os.path.join(work, 'run.dat')
    shutil.copy(source, data)
    if preload:
        os.environ['LD_PRELOAD'] = preload
    else:
        os.environ.pop('LD_PRELOAD', None)
    s = Session(program, data, Terminal('text', 80, 24))
    while s.first_frame is None and time.monotonic() - s.started < 10:  # the start flushes the journal's room
        s.step(0.01)
    s.settle()
    echoes = [store_and_move(s, str(round_ + 2)) for round_ in range(ROUNDS)]
    s.end()  # the exit question answered yes: the save
    os.environ.pop('LD_PRELOAD', None)
    return echoes


def main():
    program = os.path.abspath(sys.argv[1])
    shim = os.path.abspath(sys.argv[2])
    source = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.path.dirname(__file__), '..', 'examples',
                                                                    'steel.dat')
    work = tempfile.mkdtemp(prefix='vormix1-slow-disk-')
    os.environ['VORMIX1_SLOW_FSYNC_MS'] = '200'
    print('| Disk | Echo of the Enter that stores (median, slowest) | Echo of Down 8 ms later (median, slowest) |')
    print('|---|---|---|')
    for name, preload in (('as it is', None), ('each flush 200 ms', shim)):
        echoes = measure(program, source, work, preload)
        enters = sorted(e for e, _ in echoes)
        downs = sorted(d for _, d in echoes)
        print('| %s | %.1f ms, %.1f ms | %.1f ms, %.1f ms |' % (name, 1000 * enters[len(enters) // 2], 1000 * enters[-1],
                                                               1000 * downs[len(downs) // 2], 1000 * downs[-1]))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
