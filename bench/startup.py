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
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

EGA_BLUE = (0x00, 0x00, 0xAA)
GOAL_TIME, GOAL_MEMORY = 1.2, 1.5
IDLE_SECONDS = 10


def start_xvfb(work, screen):
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, 'xvfb.log'), 'wb')
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', screen,
                               '-nolisten', 'tcp', '-noreset'], pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    number, deadline = b'', time.monotonic() + 20
    while not number.endswith(b'\n') and time.monotonic() < deadline:
        if select.select([read_end], [], [], 1)[0]:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.endswith(b'\n'):
        server.kill()
        sys.exit('Xvfb did not come up within 20 s; see ' + log.name)
    return server, ':' + number.decode().strip()


def find_window(x, pid):
    """The mapped top-level window of that process; windows of the one before may vanish meanwhile."""
    from Xlib import X, error
    pid_atom = x.intern_atom('_NET_WM_PID')
    for child in x.screen().root.query_tree().children:
        try:
            prop = child.get_full_property(pid_atom, X.AnyPropertyType)
            if prop is not None and len(prop.value) > 0 and prop.value[0] == pid:
                if child.get_attributes().map_state == X.IsViewable:
                    return child
        except error.XError:
            continue
    return None


def centre_is_blue(window):
    """Whether most of the 32x32 pixels at the window's centre are EGA blue."""
    from Xlib import X, error
    try:
        g = window.get_geometry()
        image = window.get_image(g.width // 2 - 16, g.height // 2 - 16, 32, 32, X.ZPixmap, 0xFFFFFFFF)
    except error.XError:
        return False
    d = image.data
    blue = sum(1 for i in range(0, len(d), 4) if (d[i + 2], d[i + 1], d[i]) == EGA_BLUE)
    return blue * 2 > 32 * 32


def peak_kib(pid):
    for line in open('/proc/%d/status' % pid):
        if line.startswith('VmHWM:'):
            return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    """utime + stime of the process, in clock ticks."""
    fields = open('/proc/%d/stat' % pid).read().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])


def first_frame(x, program, argv, started):
    """The program's window once its centre shows the page."""
    while True:
        if time.monotonic() - started > 20:
            sys.exit('%s: no first frame within 20 s' % argv[0])
        if program.poll() is not None:
            sys.exit('%s ended with status %d before its first frame' % (argv[0], program.returncode))
        window = find_window(x, program.pid)  # looked up anew: a GL window may be made twice
        if window is not None and centre_is_blue(window):
            return window
        time.sleep(0.002)


def one_start(x, argv, env, idle=0):
    """Milliseconds to the first frame, the peak memory in KiB, the window's size and
    the processor ticks taken over idle seconds of waiting after the frame (0: no wait)."""
    started = time.monotonic()
    program = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window = first_frame(x, program, argv, started)
        elapsed = (time.monotonic() - started) * 1000
        time.sleep(0.2)   # what it allocates right after the frame counts too
        g = window.get_geometry()
        ticks = 0
        if idle:
            time.sleep(0.8)   # the rest of start-up is not waiting
            before = cpu_ticks(program.pid)
            time.sleep(idle)
            ticks = cpu_ticks(program.pid) - before
        return elapsed, peak_kib(program.pid), (g.width, g.height), ticks
    finally:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait(timeout=10)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__ or 'usage: startup.py VORMIX1 BARE_WINDOW DATA_FILE [ROUNDS]')
    vormix1, bare, data = (os.path.abspath(a) for a in sys.argv[1:4])
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 9
    screen = sys.argv[5] if len(sys.argv) > 5 else '1024x768x24'
    work = tempfile.mkdtemp(prefix='vormix1-startup-')
    server, display = start_xvfb(work, screen)
    try:
        import Xlib.display
        x = Xlib.display.Display(display)
        env = dict(os.environ, DISPLAY=display, TMPDIR=work)
        env.pop('WAYLAND_DISPLAY', None)
        def fresh_data():
            with open(data, 'rb') as source, open(os.path.join(work, 'data.dat'), 'wb') as copy:
                copy.write(source.read())
        fresh_data()
        _, _, size, _ = one_start(x, [vormix1, os.path.join(work, 'data.dat')], env)
        programs = [
            ('bare SDL2, window surface', [bare, str(size[0]), str(size[1]), 'surface']),
            ('vormix1', [vormix1, os.path.join(work, 'data.dat')]),
            ('bare SDL2, accelerated renderer', [bare, str(size[0]), str(size[1]), 'renderer']),
        ]
        figures = {name: ([], []) for name, _ in programs}
        for _ in range(rounds):
            for name, argv in programs:
                fresh_data()
                ms, kib, _, _ = one_start(x, argv, env)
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
        fresh_data()
        ticks = one_start(x, [vormix1, os.path.join(work, 'data.dat')], env, IDLE_SECONDS)[3]
        print('vormix1 while it waits %d s for a key: %d processor ticks of %d a second (utime + stime)'
              % (IDLE_SECONDS, ticks, os.sysconf('SC_CLK_TCK')))
        met = time_ratio <= GOAL_TIME and memory_ratio <= GOAL_MEMORY
        print('goals met' if met else 'GOALS NOT MET')
        return 0 if met else 1
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
