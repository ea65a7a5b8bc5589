#!/usr/bin/python3
# The real vormix1 in a real SDL window on a private Xvfb, driven by real X key
# events (xdotool key, by keysym): sessions as a user has them, checked by the
# saved file's bytes, the exit status, the console text and screenshots.
#
# Usage: e2e.py VORMIX1 GOLDEN_DIR SESSION     (SESSION: see SESSIONS below)
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

from xtools import (BLUE, EGA_RGB, SKIPPED, Failed, children, die_with_parent, find_window, letterbox, listen_as_display,
                    program_env, run_session, run_tool, skip_unless_tools, spawn, wait_bounded, wait_window)

SCREEN = '1600x1200x24'  # the window opens at 1280x960 on it
KEY_DELAY_MS = '30'

GREY, BLACK = 7, 0


def check(condition, message):
    if not condition:
        raise Failed(message)


def wait_exit(process, seconds):
    return wait_bounded(process, seconds, 'vormix1 was still running %d s after its last key' % seconds)


# ---- The window ----------------------------------------------------------------------------

def focus(x, window):
    from Xlib import X
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        x.sync()
        if x.get_input_focus().focus == window:
            return
        time.sleep(0.05)
    raise Failed('the window did not take the keyboard focus within 5 s')


def send_keys(display, keysyms):
    if keysyms:
        run_tool(['xdotool', 'key', '--delay', KEY_DELAY_MS] + keysyms, dict(os.environ, DISPLAY=display))


def close_window(x, window):
    """What a window manager sends when the close button is clicked."""
    from Xlib import X
    from Xlib.protocol import event
    protocols = x.intern_atom('WM_PROTOCOLS')
    delete = x.intern_atom('WM_DELETE_WINDOW')
    message = event.ClientMessage(window=window, client_type=protocols,
                                  data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    x.sync()


# ---- Screenshots, back at 640x350 ---------------------------------------------------------

def capture(window):
    """The window's picture, back at 640x350: each page pixel sampled at the centre
    of its area in the letterbox, as an EGA colour number (-1: no EGA colour)."""
    from Xlib import X
    geometry = window.get_geometry()
    w, h = geometry.width, geometry.height
    root = window.query_tree().root
    at = root.translate_coords(window, 0, 0)  # where the window stands on the screen
    image = root.get_image(at.x, at.y, w, h, X.ZPixmap, 0xFFFFFFFF)
    check(image.depth == 24 and len(image.data) >= 4 * w * h, 'unexpected window image: depth %d' % image.depth)
    data = image.data
    colour = {EGA_RGB[c]: c for c in range(16)}
    px, py, pw, ph = letterbox(w, h)
    columns = [4 * (px + (2 * x + 1) * pw // 1280) for x in range(640)]
    picture = []
    for y in range(350):
        row = 4 * w * (py + (2 * y + 1) * ph // 700)
        for x in columns:
            at = row + x  # 32-bit pixels, blue first
            picture.append(colour.get((data[at + 2], data[at + 1], data[at]), -1))
    return picture, (w, h), bars_black(data, w, h, (px, py, pw, ph))


def bars_black(data, w, h, picture_rect):
    px, py, pw, ph = picture_rect
    for x, y in ((0, 0), (w - 1, h - 1), (px - 1, h // 2), (px + pw, h // 2), (w // 2, py - 1), (w // 2, py + ph)):
        if 0 <= x < w and 0 <= y < h and (x < px or x >= px + pw or y < py or y >= py + ph):
            at = 4 * (w * y + x)
            if data[at:at + 3] != b'\0\0\0':
                return False
    return True


def load_png(path):
    """A golden page: 640x350, 4-bit indexed PNG; EGA colour numbers by the palette."""
    data = open(path, 'rb').read()
    check(data[:8] == b'\x89PNG\r\n\x1a\n', path + ' is no PNG')
    at, idat, palette, header = 8, b'', [], None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = [tuple(body[i:i + 3]) for i in range(0, length, 3)]
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    check(header is not None and header[:4] == (640, 350, 4, 3) and header[6] == 0,
          path + ' is not a 640x350 4-bit indexed image')
    raw, stride, previous, pixels = zlib.decompress(idat), 320, bytearray(320), []
    for y in range(350):
        kind, line = raw[y * 321], bytearray(raw[y * 321 + 1:(y + 1) * 321])
        for i in range(stride):
            left = line[i - 1] if i > 0 else 0
            up, corner = previous[i], previous[i - 1] if i > 0 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        for byte in line:
            pixels += [byte >> 4, byte & 15]
        previous = line
    colour = {EGA_RGB[c]: c for c in range(16)}
    return [colour.get(palette[p], -1) for p in pixels]


WHOLE_PAGE = [(0, 0, 639, 349)]
# The exit box and its shadow, the same whatever lies under them.
EXIT_BOX = [(90, 105, 584, 150), (585, 121, 600, 166), (106, 151, 584, 166)]


def differences(picture, golden, areas=WHOLE_PAGE):
    return [(x, y) for x1, y1, x2, y2 in areas for y in range(y1, y2 + 1) for x in range(x1, x2 + 1)
            if picture[640 * y + x] != golden[640 * y + x]]


def save_picture(picture, path):
    """The capture as a PNG, for a person to look at when a comparison fails."""
    rows = b''.join(b'\0' + bytes(v for p in picture[640 * y:640 * (y + 1)]
                                  for v in (EGA_RGB[p] if p >= 0 else (255, 0, 255)))
                    for y in range(350))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 640, 350, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def wait_picture(window, wanted, seconds, what, keep):
    """Polls the window until wanted(picture) is true; on timeout the last capture
    is kept as a PNG and the test fails with what wanted() said about it."""
    deadline, last = time.monotonic() + seconds, None
    while True:
        picture, size, bars = capture(window)
        verdict = wanted(picture)
        if verdict is True:
            check(bars, 'the bars around the picture are not black')
            return picture
        last = verdict
        if time.monotonic() >= deadline:
            save_picture(picture, keep)
            raise Failed('%s not on screen within %d s (window %dx%d): %s; capture kept as %s'
                         % (what, seconds, size[0], size[1], last, keep))
        time.sleep(0.1)


def screen_drawn(picture):
    blue = picture.count(BLUE)
    return True if blue > len(picture) // 2 else 'only %d of %d pixels blue' % (blue, len(picture))


def matches(golden, areas=WHOLE_PAGE):
    def wanted(picture):
        wrong = differences(picture, golden, areas)
        if not wrong:
            return True
        return '%d pixels differ, first at %s' % (len(wrong), ', '.join('(%d, %d)' % p for p in wrong[:5]))
    return wanted


# ---- Data files ---------------------------------------------------------------------------

COUNTS = (60, 60, 30, 17)


def base_lines():
    """A complete data file in the program's own format, every value telling
    its column and row apart: 1000 + row, 2000 + row, row - 15, 4000 + row."""
    offsets = (1000, 2000, -15, 4000)
    return [['%d' % (offsets[c] + r) for r in range(COUNTS[c])] for c in range(4)]


def file_bytes(lines):
    return b''.join((text + '\r\n').encode() for column in lines for text in column)


def with_values(lines, values):
    changed = [list(column) for column in lines]
    for (column, row), text in values.items():
        changed[column][row] = text
    return changed


def first_difference(got, wanted):
    got_lines, wanted_lines = got.split(b'\n'), wanted.split(b'\n')
    for n, (a, b) in enumerate(zip(got_lines, wanted_lines)):
        if a != b:
            return 'line %d is %r, expected %r' % (n + 1, a, b)
    return '%d lines, expected %d' % (len(got_lines) - 1, len(wanted_lines) - 1)


def base_file(work):
    """work/data.dat with the lines of base_lines(): its path and the lines."""
    path, base = os.path.join(work, 'data.dat'), base_lines()
    open(path, 'wb').write(file_bytes(base))
    return path, base


def check_file(path, wanted):
    check(os.path.exists(path), path + ' was not written')
    got = open(path, 'rb').read()
    check(got == wanted, '%s: %s' % (os.path.basename(path), first_difference(got, wanted)))


# ---- Keys ---------------------------------------------------------------------------------

KEYSYM_OF = {'.': 'period', '-': 'minus', 'е': 'Cyrillic_ie', 'Е': 'Cyrillic_IE'}


def typed(text):
    """The keysyms that type a number: digits, point, minus, exponent letters."""
    return [KEYSYM_OF.get(c, c) for c in text]


def edit(text):
    return ['Return'] + typed(text) + ['Return']


BOX_UP = '(the exit box is on screen)'  # in a list of keys: wait for it before going on


def press(display, window, keys, golden, work):
    """Sends the keys; at each BOX_UP waits until the exit box shows as in the
    golden image of the box."""
    box = matches(load_png(os.path.join(golden, 'dialog_confirm.png')), EXIT_BOX)
    sent = 0
    for at in [i for i, key in enumerate(keys) if key == BOX_UP] + [len(keys)]:
        send_keys(display, keys[sent:at])
        if at < len(keys):
            wait_picture(window, box, 10, 'the exit box', os.path.join(work, 'capture.png'))
        sent = at + 1


# ---- One run of the program ---------------------------------------------------------------

def start_program(binary, display, work, data_name, layout, program_display=None, prefix=(), output='file',
                  file_size_limit=None):
    """program_display: the DISPLAY the program gets (else display); prefix: a
    command it runs under (strace); output: 'file' (work/stdout), 'closed pipe'
    (a pipe nobody reads) or 'closed' (no standard output at all);
    file_size_limit: RLIMIT_FSIZE in bytes."""
    run_tool(['setxkbmap', '-display', display] + layout, os.environ)
    env = program_env(program_display or display, os.path.join(work, 'tmp'))
    os.makedirs(env['TMPDIR'], exist_ok=True)
    if prefix:  # a sanitizer build's leak check cannot run under ptrace
        env['ASAN_OPTIONS'] = ':'.join(filter(None, [env.get('ASAN_OPTIONS'), 'detect_leaks=0']))
    err = open(os.path.join(work, 'stderr'), 'wb')
    out = open(os.path.join(work, 'stdout'), 'wb')
    if output == 'closed pipe':
        read_end, out = os.pipe()
        os.close(read_end)

    def before_exec():
        die_with_parent()
        if output == 'closed':
            os.close(1)
        if file_size_limit is not None:
            import resource
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
    started = time.monotonic()
    program = spawn(list(prefix) + [binary, data_name], cwd=work, env=env, stdout=out, stderr=err,
                    preexec_fn=before_exec)
    if output == 'closed pipe':
        os.close(out)
    return program, started


def console(work):
    return open(os.path.join(work, 'stdout'), 'rb').read()


def ready_window(x, program, work, pid=None):
    window = wait_window(x, program, 20, pid=pid)
    focus(x, window)
    wait_picture(window, screen_drawn, 10, 'the editor screen', os.path.join(work, 'capture.png'))
    return window


# ---- Sessions -----------------------------------------------------------------------------

# US layout: every navigation key in all four columns. Each step moves with keys
# and then types a value; the cursor it must reach is worked out beside it from
# the movement rules (row, top; last rows 59, 59, 29, 16). A key that misbehaves
# puts a value on the wrong line of the file.
US_STEPS = [
    # keys                                   typed       (column, row)  saved as
    (['Down', 'Down', 'Down', 'Up'],         '3.14159',  (0, 2),  '3.1415900000000003267'),  # fraction
    (['Next', 'Next', 'Prior'],              '0.123',    (0, 12), '0.1230000000000000121'),  # r 12 t 10
    (['End'],                                None,       (0, 59), None),      # Enter, 999, Esc: no change
    (['Tab'] + ['Down'] * 11,                '-2.5e-3',  (1, 11), '-0.002500000000000000052'),  # t 2
    (['shift+Tab', 'Up'],                    '7',        (0, 58), '7'),       # column 0 kept row 59
    (['Tab', 'Tab', 'End', 'Up'],            '40000',    (2, 28), '-25536'),  # above 32767: low 16 bits
    (['Tab', 'Next', 'Next'],                '-1E-5',    (3, 16), '-1.0000000000000000818e-05'),  # r 10 t 7, r 16
    (['Home'],                               '8',        (3, 0),  '8'),
    (['Tab', 'Home'],                        '9',        (0, 0),  '9'),       # Tab from 3 wraps to 0
    (['shift+Tab', 'Down'],                  '10',       (3, 1),  '10'),      # Shift-Tab from 0 wraps to 3
    (['Escape', BOX_UP, 'n'],                '11',       (3, 1),  '11'),      # n: the editor goes on
]


def session_us_layout(binary, golden, display, x, work):
    path, base = base_file(work)
    program, _ = start_program(binary, display, work, 'data.dat', ['-layout', 'us,ru'])
    window = ready_window(x, program, work)
    saved = {}
    for keys, text, place, written in US_STEPS:
        press(display, window, keys + (edit(text) if text else ['Return'] + typed('999') + ['Escape']), golden, work)
        if written:
            saved[place] = written
    press(display, window, ['Escape', BOX_UP, 'y'], golden, work)
    status = wait_exit(program, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
    check_file(path, file_bytes(with_values(base, saved)))
    check(not os.path.exists(path + '.bak'), 'a complete file got a .bak')
    check(console(work) == b'', 'unexpected console text %r' % console(work))


# Russian layout: the exponent typed with Cyrillic е, Н answers no, д yes.
RU_STEPS = [
    (['Return'] + typed('7е3') + ['Return'],          (0, 0), '7000'),
    (['Down', 'Return'] + typed('-1.5е-3') + ['Return'], (0, 1), '-0.0015000000000000000312'),
    (['Escape', BOX_UP, 'Cyrillic_EN'], None, None),                      # Н: no
    (['Tab', 'Return'] + typed('2е2') + ['Return'],   (1, 0), '200'),     # still editing
]


def session_ru_layout(binary, golden, display, x, work):
    path, base = base_file(work)
    program, _ = start_program(binary, display, work, 'data.dat', ['ru'])
    window = ready_window(x, program, work)
    saved = {}
    for keys, place, written in RU_STEPS:
        press(display, window, keys, golden, work)
        if written:
            saved[place] = written
    press(display, window, ['Escape', BOX_UP, 'Cyrillic_de'], golden, work)  # д: yes
    status = wait_exit(program, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
    check_file(path, file_bytes(with_values(base, saved)))


# A file that does not exist: the notice at once, the window only after two
# seconds, and 167 lines of zeros at the end.
def session_new_file(binary, golden, display, x, work):
    program, started = start_program(binary, display, work, 'new.dat', ['us'])
    notice = ' Новый файл: new.dat\n\a\a'.encode()
    deadline = time.monotonic() + 10
    while console(work) != notice:
        check(time.monotonic() < deadline, 'console shows %r, expected %r' % (console(work), notice))
        check(find_window(x, program.pid) is None, 'the window opened before the notice')
        time.sleep(0.02)
    window = wait_window(x, program, 20)
    waited = time.monotonic() - started
    check(waited >= 1.95, 'the window appeared %.2f s after the start; the notice must stay 2 s' % waited)
    focus(x, window)
    wait_picture(window, screen_drawn, 10, 'the editor screen', os.path.join(work, 'capture.png'))
    send_keys(display, ['Escape', 'y'])
    status = wait_exit(program, 20)
    check(status == 0, 'exit status %d, expected 0' % status)
    check_file(os.path.join(work, 'new.dat'), file_bytes([['0'] * n for n in COUNTS]))
    check(console(work) == notice, 'console text after the notice: %r' % console(work))


# The close button: the exit box comes up as for Esc (compared with the golden
# box), y then saves the edits.
def session_close_button(binary, golden, display, x, work):
    path = os.path.join(work, 'data.dat')
    zeros = [['0'] * n for n in COUNTS]
    open(path, 'wb').write(file_bytes(zeros))
    program, _ = start_program(binary, display, work, 'data.dat', ['us'])
    window = ready_window(x, program, work)
    send_keys(display, edit('5'))
    close_window(x, window)
    cells = [(88, 105, 607, 166)]  # cells 11 to 75: the box, its shadow and the cells they cross
    wait_picture(window, matches(load_png(os.path.join(golden, 'dialog_confirm.png')), cells), 10,
                 'the exit box', os.path.join(work, 'capture.png'))
    send_keys(display, ['y'])
    status = wait_exit(program, 20)
    check(status == 0, 'exit status %d, expected 0' % status)
    check_file(path, file_bytes(with_values(zeros, {(0, 0): '5'})))


# ---- Runs that end without the save ------------------------------------------------------

def rescue_files(work):
    folder = os.path.join(work, 'tmp')
    return [os.path.join(folder, name) for name in sorted(os.listdir(folder))]


JOURNAL = 'data.dat.vormix1-journal.txt'


def journal_bytes(lines):
    """A journal's bytes: the file's lines, each padded with blanks to one width."""
    return b''.join((text.ljust(28) + '\r\n').encode() for column in lines for text in column)


def check_rescued(work, path, before, values, reason, printed=True):
    """The data file as it was; its journal beside it holds the values with the
    edits, nothing is in $TMPDIR; the console names the reason and the journal
    (printed=False: the console went nowhere)."""
    check(open(path, 'rb').read() == file_bytes(before), 'the data file was changed')
    check(rescue_files(work) == [], 'files in $TMPDIR: %r, expected none' % rescue_files(work))
    journal = os.path.join(work, JOURNAL)
    check_file(journal, journal_bytes(with_values(before, values)))
    if not printed:
        return
    text = console(work).decode(errors='replace')
    wanted = ' Файл не записан: data.dat (%s)\n Значения сохранены в файле %s\n\a' % (reason, JOURNAL)
    check(text == wanted, 'console: %r, expected %r' % (text, wanted))


def remove_rescues(work):
    """Rescue files and journals of an earlier run, so that no question comes."""
    for name in os.listdir(os.path.join(work, 'tmp')) if os.path.isdir(os.path.join(work, 'tmp')) else ():
        os.remove(os.path.join(work, 'tmp', name))
    for name in os.listdir(work):
        if '.vormix1-' in name:
            os.remove(os.path.join(work, name))


def start_editing(binary, display, x, work, **how):
    """A program on a complete file, its screen drawn and the second value edited
    to 5 (on screen); the file's lines. Rescue files of an earlier run go first."""
    remove_rescues(work)
    path, base = base_file(work)
    program, _ = start_program(binary, display, work, 'data.dat', ['us'], **how)
    window = ready_window(x, program, work, traced_program(program.pid, binary) if how.get('prefix') else None)
    before, _, _ = capture(window)
    send_keys(display, ['Down'] + edit('5'))
    value_bar = [(210, 326, 540, 333)]

    def edit_shown(picture):
        if not differences(picture, before, value_bar):
            return 'the value bar still shows the old value'
        return True if picture[640 * 175 + 125] != GREY else 'the edit box is still up'
    wait_picture(window, edit_shown, 10, 'the edited value', os.path.join(work, 'capture.png'))
    return program, path, base


def traced_program(tracer, binary):
    """The pid of the program a tracer runs: strace forks short-lived probes of
    its own first, so the child must be running the binary."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        for child in open('/proc/%d/task/%d/children' % (tracer, tracer)).read().split():
            try:
                if os.readlink('/proc/%s/exe' % child) == os.path.realpath(binary):
                    return int(child)
            except OSError:
                pass
        time.sleep(0.005)
    raise Failed('the program did not start under the tracer')


EDIT = {(0, 1): '5'}
LOST_DISPLAY = 'соединение с дисплеем потеряно'


# SIGTERM while editing: the data file stays as it was, the values (with the
# edit) are in the rescue file the console names, status 255.
def session_sigterm(binary, golden, display, x, work):
    program, path, base = start_editing(binary, display, x, work)
    program.send_signal(signal.SIGTERM)
    status = wait_exit(program, 10)
    check(status == 255, 'exit status %d, expected 255' % status)
    check_rescued(work, path, base, EDIT, 'Terminated')


# The X server ends while editing: as a signal, with the lost display as reason.
def session_display_killed(binary, golden, display, x, work):
    program, path, base = start_editing(binary, display, x, work)
    children[0].kill()
    status = wait_exit(program, 10)
    check(status == 255, 'exit status %d, expected 255' % status)
    check_rescued(work, path, base, EDIT, LOST_DISPLAY)


# Another client destroys the window while editing: the program's requests for
# it are refused from then on, which must not end the run in X's own error
# handler (status 1, edits lost); a SIGTERM still rescues the values.
def session_window_destroyed(binary, golden, display, x, work):
    program, path, base = start_editing(binary, display, x, work)
    window = find_window(x, program.pid)
    check(window is not None, 'the window was not found')
    window.destroy()
    x.sync()
    send_keys(display, ['Down', 'Up'])     # presents to a window that is gone
    time.sleep(0.5)
    check(program.poll() is None, 'the run ended (status %s) when its window was destroyed' % program.poll())
    program.send_signal(signal.SIGTERM)
    status = wait_exit(program, 10)
    check(status == 255, 'exit status %d, expected 255' % status)
    check_rescued(work, path, base, EDIT, 'Terminated')


FORWARDER = r"""
import os, select, socket, sys
listener = socket.socket(fileno=int(sys.argv[1]))
target = ('127.0.0.1', int(sys.argv[2]))
turned_away = int(sys.argv[3])
links = {}
while True:
    ready = select.select([listener] + list(links), [], [])[0]
    for end in ready:
        if end is listener:
            a = listener.accept()[0]
            if turned_away > 0:
                turned_away -= 1
                a.close()
                continue
            b = socket.create_connection(target)
            links[a], links[b] = b, a
            continue
        if end not in links:
            continue
        try:
            data = end.recv(65536)
            if data:
                links[end].sendall(data)
        except OSError:  # a reset counts as an end
            data = b''
        if not data:
            other = links.pop(end)
            links.pop(other, None)
            end.close()
            other.close()
"""


def start_forwarder(server_display, turned_away=0):
    """A TCP relay of the test's own, as an ssh link is: a free display number
    of its own on 127.0.0.1, everything passed to the Xvfb's TCP port; the
    first turned_away connections are closed at once, as a server that cannot
    take a client yet does."""
    target = 6000 + int(server_display.lstrip(':'))
    listener, number = listen_as_display(range(150, 250), 8)
    relay = spawn([sys.executable, '-c', FORWARDER, str(listener.fileno()), str(target), str(turned_away)],
                  pass_fds=(listener.fileno(),))
    listener.close()
    return relay, '127.0.0.1:%d' % number


# The link to the display drops (the relay ends, as ssh does): the lost display.
def session_link_dropped(binary, golden, display, x, work):
    relay, remote = start_forwarder(display)
    program, path, base = start_editing(binary, display, x, work, program_display=remote)
    relay.kill()
    status = wait_exit(program, 10)
    check(status == 255, 'exit status %d, expected 255' % status)
    check_rescued(work, path, base, EDIT, LOST_DISPLAY)


# The link stalls (the relay stopped: nothing passes, nothing closes) and the
# session sends SIGTERM: the rescue must not wait for the display.
def session_link_stalled(binary, golden, display, x, work):
    relay, remote = start_forwarder(display)
    program, path, base = start_editing(binary, display, x, work, program_display=remote)
    relay.send_signal(signal.SIGSTOP)
    try:
        program.send_signal(signal.SIGTERM)
        try:
            status = program.wait(timeout=3)
        except subprocess.TimeoutExpired:
            raise Failed('no end within 3 s of SIGTERM while the link stalled')
    finally:
        relay.send_signal(signal.SIGCONT)
    check(status == 255, 'exit status %d, expected 255' % status)
    check_rescued(work, path, base, EDIT, 'Terminated')


# A display that turns the program away at first (the X server under load):
# the start is tried again and the window opens; the run goes on as ever.
def session_start_turned_away(binary, golden, display, x, work):
    relay, remote = start_forwarder(display, turned_away=1)
    path = os.path.join(work, 'zeros.dat')
    open(path, 'wb').write(file_bytes([['0'] * n for n in COUNTS]))
    program, _ = start_program(binary, display, work, 'zeros.dat', ['us'], program_display=remote)
    ready_window(x, program, work)
    send_keys(display, ['Escape', 'y'])
    status = wait_exit(program, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
    check(console(work) == b'', 'console: %r' % console(work))


# A crash while editing (a crash signal sent): the values are rescued and named,
# then the run ends by that signal, as the crash would have ended it.
CRASHES = [(signal.SIGSEGV, 'Segmentation fault'), (signal.SIGABRT, 'Aborted'), (signal.SIGBUS, 'Bus error'),
           (signal.SIGFPE, 'Floating point exception'), (signal.SIGILL, 'Illegal instruction'),
           (signal.SIGTRAP, 'Trace/breakpoint trap'), (signal.SIGSYS, 'Bad system call')]


def session_crash(binary, golden, display, x, work):
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # no core files from the crashes
    for number, reason in CRASHES:
        program, path, base = start_editing(binary, display, x, work)
        program.send_signal(number)
        status = wait_exit(program, 10)
        check(status == -number, '%s: exit status %d, expected death by signal %d' % (reason, status, number))
        check_rescued(work, path, base, EDIT, reason)


# Standard output a pipe nobody reads, or closed: SIGTERM still rescues, 255.
def session_closed_output(binary, golden, display, x, work):
    for output in ('closed pipe', 'closed'):
        program, path, base = start_editing(binary, display, x, work, output=output)
        program.send_signal(signal.SIGTERM)
        status = wait_exit(program, 10)
        check(status == 255, '%s output: exit status %d, expected 255' % (output, status))
        check_rescued(work, path, base, EDIT, None, printed=False)


# A file size limit below the data file's size: the writes fail with EFBIG
# instead of SIGXFSZ ending the run; no place takes the journal (said at the
# start), the data file stays, no new file is left anywhere, the console has
# the values (as far as the limit lets the test's file of it grow), 255.
def session_file_size_limit(binary, golden, display, x, work):
    program, path, base = start_editing(binary, display, x, work, file_size_limit=500)
    send_keys(display, ['Escape', 'y'])
    status = wait_exit(program, 20)
    check(status == 255, 'exit status %d, expected 255' % status)
    check(open(path, 'rb').read() == file_bytes(base), 'the data file was changed')
    check(sorted(os.listdir(work)) == ['data.dat', 'state', 'stderr', 'stdout', 'tmp', 'xvfb.log'],
          'files left: %r' % sorted(os.listdir(work)))
    check(rescue_files(work) == [], 'a partial rescue file was left')
    wanted = (' Файл data.dat: журнал значений негде создать; при сбое набранное может пропасть\n\a'
              ' Файл не записан: data.dat (File too large)\n Значения не сохранены: File too large\n\a'
              ' Значения в формате файла:\n') + file_bytes(with_values(base, EDIT)).decode() + '\a'
    got = console(work)
    check(got == wanted.encode()[:500], 'console: %r, expected the first 500 bytes of %r' % (got, wanted))


# A signal while the save is under way (each fsync slowed by 2 s): it waits,
# the save completes, the run ends with the save's status; a failing save
# (its first fsync fails; the one before it is the journal's folder at the
# start) leaves no temporary file, the values rescued, 255.
SLOW_SAVES = [('fsync:delay_enter=2000000', 0), ('fsync:error=EIO:delay_enter=2000000:when=2', 255)]


def session_signal_in_save(binary, golden, display, x, work):
    if shutil.which('strace') is None:
        print('SKIP: strace is missing (scripts/setup.sh installs it)')
        sys.exit(SKIPPED)
    for injection, wanted in SLOW_SAVES:
        prefix = ['strace', '-f', '-qq', '-o', '/dev/null', '-e', 'trace=fsync', '-e', 'inject=' + injection]
        try:
            tracer, path, base = start_editing(binary, display, x, work, prefix=prefix)
        except Failed as failure:
            raise Failed('%s: %s' % (injection, failure))
        program = traced_program(tracer.pid, binary)
        send_keys(display, ['Escape', 'y'])
        deadline = time.monotonic() + 10
        while find_window(x, program) is not None:
            check(time.monotonic() < deadline, 'the window did not close within 10 s')
            time.sleep(0.02)
        time.sleep(0.3)  # into the slowed fsync
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            os.kill(program, number)
        status = wait_exit(tracer, 20)
        check(status == wanted, '%s: exit status %d, expected %d' % (injection, status, wanted))
        leftovers = [n for n in os.listdir(work) if n.startswith('data.dat.') and n != JOURNAL]
        check(not leftovers, 'temporary files left: %r' % leftovers)
        if wanted == 0:
            check_file(path, file_bytes(with_values(base, EDIT)))
            check(console(work) == b'', 'console: %r' % console(work))
            check(rescue_files(work) == [], 'a rescue file after a good save')
            check(not os.path.exists(os.path.join(work, JOURNAL)), 'the journal is left after a good save')
        else:
            check_rescued(work, path, base, EDIT, 'Input/output error')


# Two editors on one file, the first's save slowed (each fsync 2 s): the
# second, answered yes while the first saves, waits for that save and then
# finds the file changed: the first's version is kept as .bak, its own is
# written; neither is lost.
def session_two_editors(binary, golden, display, x, work):
    if shutil.which('strace') is None:
        print('SKIP: strace is missing (scripts/setup.sh installs it)')
        sys.exit(SKIPPED)
    path, base = base_file(work)
    prefix = ['strace', '-f', '-qq', '-o', '/dev/null', '-e', 'trace=fsync', '-e', 'inject=fsync:delay_enter=2000000']
    tracer, _ = start_program(binary, display, work, 'data.dat', ['us'], prefix=prefix)
    first = traced_program(tracer.pid, binary)
    first_window = ready_window(x, tracer, work, first)
    send_keys(display, edit('1'))
    time.sleep(0.5)
    second, _ = start_program(binary, display, work, 'data.dat', ['us'])
    second_window = ready_window(x, second, work)
    send_keys(display, ['Down'] + edit('2'))
    time.sleep(0.5)
    focus(x, first_window)
    send_keys(display, ['Escape', 'y'])
    deadline = time.monotonic() + 10
    while find_window(x, first) is not None:
        check(time.monotonic() < deadline, 'the first window did not close within 10 s')
        time.sleep(0.02)
    time.sleep(0.3)  # into the first's slowed save
    focus(x, second_window)
    send_keys(display, ['Escape', 'y'])
    check(wait_exit(second, 30) == 0, 'the second editor did not save')
    check(wait_exit(tracer, 30) == 0, 'the first editor did not save')
    check_file(path, file_bytes(with_values(base, {(0, 1): '2'})))
    check_file(path + '.bak', file_bytes(with_values(base, {(0, 0): '1'})))


# Fifty values typed in one burst (one xdotool call, no delay between keys,
# the exit and its answer included): every saved value exactly as typed.
def session_key_burst(binary, golden, display, x, work):
    path, base = base_file(work)
    program, _ = start_program(binary, display, work, 'data.dat', ['us'])
    ready_window(x, program, work)
    keys, values = [], {}
    for row in range(50):
        text = '%d' % (7000001 + 1013 * row)
        keys += edit(text) + ['Down']
        values[(0, row)] = text
    run_tool(['xdotool', 'key', '--delay', '0'] + keys + ['Escape', 'y'], dict(os.environ, DISPLAY=display))
    status = wait_exit(program, 60)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
    check_file(path, file_bytes(with_values(base, values)))


# The start screen, from the X server, matches the golden page of the editor's
# first key wait (all values zero): in the window's first size, and resized
# wider and taller than 4:3, where the picture stands between black bars.
RESIZES = [(1500, 1000), (1400, 1150)]


def session_start_screen(binary, golden, display, x, work):
    path = os.path.join(work, 'zeros.dat')
    open(path, 'wb').write(file_bytes([['0'] * n for n in COUNTS]))
    program, _ = start_program(binary, display, work, 'zeros.dat', ['us'])
    window = wait_window(x, program, 20)
    start = matches(load_png(os.path.join(golden, 'loop_start.png')))
    wait_picture(window, start, 10, 'the golden start screen', os.path.join(work, 'capture.png'))
    for w, h in RESIZES:
        window.configure(x=0, y=0, width=w, height=h)  # no window manager: taken as asked
        x.sync()
        wait_picture(window, start, 10, 'the golden start screen at %dx%d' % (w, h),
                     os.path.join(work, 'capture-%dx%d.png' % (w, h)))
        size = window.get_geometry()
        check((size.width, size.height) == (w, h), 'the window is %dx%d, not %dx%d' % (size.width, size.height, w, h))
    focus(x, window)
    send_keys(display, ['Escape', 'y'])
    status = wait_exit(program, 20)
    check(status == 0, 'exit status %d, expected 0' % status)


# The picture after each step of a session, presented a changed rectangle at a
# time: it is the golden page where there is one, and always the very picture a
# full present gives (forced by an Expose) to the last byte; the same with the
# server's Render extension (the server scales) and without it (the program does).
# A step: (keys, golden page or None, window size or None).
PICTURE_STEPS = [
    ([], 'loop_start', None),
    (['Down'] * 9, None, None),
    (['Down'], 'loop_scroll_up', None),                  # row 10: the list scrolls
    (['Home'], 'loop_start', None),
    (['Tab', 'Down', 'Down', 'Down'], None, None),
    (['Next'], 'loop_page_down', None),
    (['Return'], None, None),                             # the edit box
    (['5'], None, None),                                  # a digit in it
    (['Escape'], 'loop_page_down', None),
    (['Home', 'shift+Tab'], 'loop_start', None),
    (['Escape'], 'dialog_confirm', None),                 # the exit box
    (['n'], 'loop_start', None),
    ([], 'loop_start', (1500, 1000)),                     # wider: bars left and right
    (['Down'], None, None),
    ([], None, (1400, 1150)),                             # taller: bars above and below
    (['Up'], 'loop_start', None),
]


def window_bytes(window):
    from Xlib import X
    geometry = window.get_geometry()
    root = window.query_tree().root
    at = root.translate_coords(window, 0, 0)
    return root.get_image(at.x, at.y, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data


def settled(window, before, seconds, keep):
    """The window's bytes once they differ from before (None: any) and stay for 0.3 s."""
    deadline, last, since = time.monotonic() + seconds, None, time.monotonic()
    while time.monotonic() < deadline:
        now = window_bytes(window)
        if now != last:
            last, since = now, time.monotonic()
        elif now != before and time.monotonic() - since >= 0.3:
            return now
        time.sleep(0.05)
    save_picture(capture(window)[0], keep)
    raise Failed('the picture did not settle within %d s; capture kept as %s' % (seconds, keep))


def expose_all(x, window):
    """A magenta window over the whole of it, then gone: the server leaves the
    magenta until the program draws everything again."""
    from Xlib import X
    geometry = window.get_geometry()
    root = window.query_tree().root
    at = root.translate_coords(window, 0, 0)
    cover = root.create_window(at.x, at.y, geometry.width, geometry.height, 0, x.screen().root_depth,
                               background_pixel=0xFF00FF, override_redirect=True)
    cover.map()
    x.sync()
    time.sleep(0.2)
    cover.destroy()
    x.sync()


def picture_steps(binary, golden, display, x, work):
    path = os.path.join(work, 'zeros.dat')
    open(path, 'wb').write(file_bytes([['0'] * n for n in COUNTS]))
    program, _ = start_program(binary, display, work, 'zeros.dat', ['us'])
    window = wait_window(x, program, 20)
    focus(x, window)
    keep = os.path.join(work, 'capture.png')
    shown = None
    for n, (keys, page, size) in enumerate(PICTURE_STEPS):
        what = 'step %d (%s%s)' % (n, ' '.join(keys) or 'no key', ', %dx%d' % size if size else '')
        if size:
            window.configure(x=0, y=0, width=size[0], height=size[1])  # no window manager: taken as asked
            x.sync()
        send_keys(display, keys)
        if page:
            wait_picture(window, matches(load_png(os.path.join(golden, page + '.png'))), 10, what + ' as ' + page, keep)
        incremental = settled(window, None if page or size else shown, 10, keep)
        picture, _, bars = capture(window)
        check(-1 not in picture, '%s: a page pixel shows no EGA colour' % what)
        check(bars, '%s: the bars around the picture are not black' % what)
        expose_all(x, window)
        try:
            whole = settled(window, None, 5, keep)
            deadline = time.monotonic() + 5
            while whole != incremental and time.monotonic() < deadline:
                whole = settled(window, None, 5, keep)
        except Failed:
            whole = None
        if whole != incremental:
            save_picture(capture(window)[0], keep)
            first = next((i // 4 for i in range(min(len(whole or b''), len(incremental)))
                          if whole[i] != incremental[i]), None) if whole else None
            raise Failed('%s: the changed rectangles differ from a full present (first at pixel %s)' % (what, first))
        shown = incremental
    send_keys(display, ['Escape', 'y'])
    status = wait_exit(program, 20)
    check(status == 0, 'exit status %d, expected 0' % status)


def session_picture_steps(binary, golden, display, x, work):
    picture_steps(binary, golden, display, x, work)


def session_picture_steps_without_render(binary, golden, display, x, work):
    picture_steps(binary, golden, display, x, work)


SESSIONS = {
    'us_layout': session_us_layout,
    'ru_layout': session_ru_layout,
    'new_file': session_new_file,
    'close_button': session_close_button,
    'sigterm': session_sigterm,
    'display_killed': session_display_killed,
    'window_destroyed': session_window_destroyed,
    'link_dropped': session_link_dropped,
    'link_stalled': session_link_stalled,
    'crash': session_crash,
    'closed_output': session_closed_output,
    'signal_in_save': session_signal_in_save,
    'key_burst': session_key_burst,
    'two_editors': session_two_editors,
    'start_turned_away': session_start_turned_away,
    'file_size_limit': session_file_size_limit,
    'start_screen': session_start_screen,
    'picture_steps': session_picture_steps,
    'picture_steps_without_render': session_picture_steps_without_render,
}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in SESSIONS:
        print(__doc__ or 'usage: e2e.py VORMIX1 GOLDEN_DIR SESSION; sessions: ' + ' '.join(SESSIONS))
        return 2
    binary, golden, session = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    skip_unless_tools(('Xvfb', 'xdotool', 'setxkbmap'))
    return run_session(session, lambda display, x, work: SESSIONS[session](binary, golden, display, x, work),
                       'vormix1', 150, SCREEN,  # the whole session, whatever it waits for
                       tcp=session in ('link_dropped', 'link_stalled', 'start_turned_away'),
                       render=session != 'picture_steps_without_render')


if __name__ == '__main__':
    sys.exit(main())
