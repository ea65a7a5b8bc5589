#!/usr/bin/python3
# Figures of vormix1 in a terminal (docs/performance.md, "In a terminal"): the
# program on a pseudo-terminal whose other side plays a terminal of each kind
# (answering the program's questions as a text-only terminal, a sixel one or
# a kitty one does), optionally behind a link that delays every byte by 20 ms
# each way. Bytes sent per key in each rendition against the floor (the cells
# written, or the pixels of the images sent), start to first frame and the
# round trips before it, and the processor time while the editor waits.
#
# Usage: bench/terminal.py VORMIX1 [DATA_FILE]
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import sys
import tempfile
import termios
import time

QUIET_S = 0.4  # no byte for this long: the key's result is all out


class Terminal:
    """What a terminal of the kind answers: the device attributes, its size in
    pixels, cells and a cell's pixels, the kitty graphics query."""

    def __init__(self, kind, columns, rows, cell_w=9, cell_h=18):
        self.kind, self.columns, self.rows, self.cell = kind, columns, rows, (cell_w, cell_h)

    def answers(self, asked):
        out = b''
        if b'\x1b_Gi=31' in asked and self.kind == 'kitty':
            out += b'\x1b_Gi=31;OK\x1b\\'
        if b'\x1b[14t' in asked and self.kind != 'text':
            out += b'\x1b[4;%d;%dt' % (self.rows * self.cell[1], self.columns * self.cell[0])
        if b'\x1b[16t' in asked and self.kind != 'text':
            out += b'\x1b[6;%d;%dt' % (self.cell[1], self.cell[0])
        if b'\x1b[c' in asked:
            out += b'\x1b[?62;4;22c' if self.kind == 'sixel' else b'\x1b[?62;22c'
        return out


class Session:
    def __init__(self, program, data, terminal, delay_s=0.0):
        self.terminal, self.delay, self.queue_in, self.queue_out = terminal, delay_s, [], []
        self.started = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            for name in ('DISPLAY', 'WAYLAND_DISPLAY', 'LC_ALL', 'LC_CTYPE'):
                os.environ.pop(name, None)
            os.environ.update(LANG='C.UTF-8', VORMIX1_DISPLAY='terminal')
            os.execv(program, [program, data])
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack('HHHH', terminal.rows, terminal.columns,
                                                              terminal.columns * terminal.cell[0],
                                                              terminal.rows * terminal.cell[1]))
        self.received, self.first_frame = b'', None

    def step(self, timeout):
        """Moves bytes both ways through the link for up to timeout seconds: True when any came."""
        now = time.monotonic()
        due = [t for t, _ in self.queue_in + self.queue_out]
        wait = min([timeout] + [max(0, t - now) for t in due])
        got = False
        if select.select([self.fd], [], [], wait)[0]:
            try:
                data = os.read(self.fd, 1 << 20)
            except OSError:
                data = b''
            if data:
                self.queue_out.append((time.monotonic() + self.delay, data))
        now = time.monotonic()
        for item in [q for q in self.queue_out if q[0] <= now]:  # arrives at the terminal
            self.queue_out.remove(item)
            self.received += item[1]
            got = True
            if self.first_frame is None and re.search(rb'\x1b\[\d+;\d+H', item[1]):
                self.first_frame = now - self.started
            answer = self.terminal.answers(item[1])
            if answer:
                self.queue_in.append((now + self.delay, answer))
        for item in [q for q in self.queue_in if q[0] <= now]:  # arrives at the program
            self.queue_in.remove(item)
            os.write(self.fd, item[1])
        return got

    def settle(self):
        """Everything the program sends until it is quiet; the bytes."""
        before = len(self.received)
        quiet_since = time.monotonic()
        while time.monotonic() - quiet_since < QUIET_S + self.delay:
            if self.step(0.05):
                quiet_since = time.monotonic()
        return self.received[before:]

    def key(self, data):
        self.queue_in.append((time.monotonic() + self.delay, data))
        return self.settle()

    def processor_ticks(self):
        fields = open('/proc/%d/stat' % self.pid).read().rsplit(')', 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def end(self):
        self.key(b'\x1by')
        os.waitpid(self.pid, 0)


def floor_of(kind, sent):
    """What the key had to change at least: the characters written (text) or
    the pixels of the images (sixel's raster sizes, the PNGs' sizes)."""
    if kind == 'text':
        text = re.sub(rb'\x1b\[[0-9;?]*[A-Za-z]', b'', sent).decode('utf-8', 'replace')
        return len(text), 'cells'
    if kind == 'sixel':
        return sum(int(w) * int(h) for w, h in re.findall(rb'"1;1;(\d+);(\d+)', sent)), 'pixels'
    import base64
    pixels = 0
    for first in re.findall(rb'\x1b_Ga=[Tf][^;]*;([A-Za-z0-9+/=]{32})', sent):
        header = base64.b64decode(first[:32])
        pixels += struct.unpack('>II', header[16:24])[0] * struct.unpack('>II', header[16:24])[1]
    return pixels, 'pixels'


KEYS = [('a digit in the edit box', [b'\r'], b'7', [b'\x1b']),
        ('Down', [], b'\x1b[B', []),
        ('PgDn', [], b'\x1b[6~', []),
        ('the edit box opening', [], b'\r', [b'\x1b']),
        ('the confirm box', [], b'\x1b', [b'n'])]


def main():
    program = os.path.abspath(sys.argv[1])
    source = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), '..', 'examples',
                                                                    'steel.dat')
    work = tempfile.mkdtemp(prefix='vormix1-terminal-bench-')
    data = os.path.join(work, 'run.dat')
    print('| Rendition, terminal | Key | Bytes sent | Floor |')
    print('|---|---|---|---|')
    for kind, columns, rows in (('text', 80, 24), ('text', 200, 60), ('sixel', 80, 24), ('sixel', 240, 70),
                                ('kitty', 80, 24), ('kitty', 240, 70)):
        shutil.copy(source, data)
        s = Session(program, data, Terminal(kind, columns, rows))
        whole = s.settle()
        print('| %s, %dx%d | the whole screen at the start | %d | %d %s |' % ((kind, columns, rows, len(whole))
                                                                             + floor_of(kind, whole)))
        for name, before, key, after in KEYS:
            for k in before:
                s.key(k)
            sent = s.key(key)
            print('| %s, %dx%d | %s | %d | %d %s |' % ((kind, columns, rows, name, len(sent)) + floor_of(kind, sent)))
            for k in after:
                s.key(k)
        if kind == 'text' and columns == 80:
            ticks = s.processor_ticks()
            time.sleep(10)
            idle = s.processor_ticks() - ticks
        s.end()
    print()
    print('| Start to the first frame | Terminal | Link | Time | Round trips before it |')
    print('|---|---|---|---|---|')
    for kind in ('text', 'sixel'):
        times = {}
        for delay in (0.0, 0.020):
            runs = []
            for _ in range(5):
                shutil.copy(source, data)
                s = Session(program, data, Terminal(kind, 80 if kind == 'text' else 240, 24 if kind == 'text' else 70),
                            delay)
                while s.first_frame is None and time.monotonic() - s.started < 10:
                    s.step(0.01)
                runs.append(s.first_frame)
                s.settle()
                s.end()
            times[delay] = sorted(runs)[len(runs) // 2]
        # The link adds 40 ms for each round trip and 20 ms for the frame's own way.
        trips = round((times[0.020] - times[0.0] - 0.020) / 0.040)
        for delay in (0.0, 0.020):
            print('| median of 5 | %s | %s | %.0f ms | %s |' % (kind, '20 ms each way' if delay else 'local',
                                                               1000 * times[delay], trips))
    print()
    print('Processor time while the editor waits 10 s for a key (text, 80x24): %d ticks' % idle)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
