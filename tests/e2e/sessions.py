# The sessions both programs have in a real window on a private Xvfb, driven
# by real X key events, and what every session is built of: the window, its
# screenshots back at 640x350, the data files and the keys. A session runs a
# program: the Linux binary (e2e.py) or vormix1.exe under Wine (wine_e2e.py).
import os
import struct
import time
import zlib

from xtools import (BLUE, EGA_RGB, Failed, letterbox, run_session, run_tool, skip_unless_tools, wait_bounded,
                    wait_window)

SCREEN = '1600x1200x24'  # the window opens at 1280x960 on it
KEY_DELAY_MS = '30'

GREY, BLACK = 7, 0


def check(condition, message):
    if not condition:
        raise Failed(message)


def wait_exit(program, process, seconds):
    return wait_bounded(process, seconds, '%s was still running %d s after its last key' % (program.name, seconds))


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
    pixels = []
    for line in unfiltered(zlib.decompress(idat), 350, 320, 1):
        for byte in line:
            pixels += [byte >> 4, byte & 15]
    colour = {EGA_RGB[c]: c for c in range(16)}
    return [colour.get(palette[p], -1) for p in pixels]


def unfiltered(raw, height, stride, step):
    """A PNG's rows with their filters undone: stride bytes a row, the bytes of
    one pixel step apart (1 below 8 bits a pixel)."""
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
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
        rows.append(bytes(line))
        previous = line
    return rows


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


def zeros_file(work, name):
    """work/name with every value zero: its path and the lines."""
    path, zeros = os.path.join(work, name), [['0'] * n for n in COUNTS]
    open(path, 'wb').write(file_bytes(zeros))
    return path, zeros


def check_file(path, wanted):
    check(os.path.exists(path), path + ' was not written')
    got = open(path, 'rb').read()
    check(got == wanted, '%s: %s' % (os.path.basename(path), first_difference(got, wanted)))


# ---- Keys ---------------------------------------------------------------------------------

KEYSYM_OF = {'.': 'period', ',': 'comma', '-': 'minus', 'е': 'Cyrillic_ie', 'Е': 'Cyrillic_IE', '\n': 'Return',
             '\b': 'BackSpace'}


def typed(text):
    """The keysyms that type a number: digits, point, comma, minus, exponent
    letters; in the middle of one, \\n an Enter, \\b a Backspace."""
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
# A program is the Linux binary or the .exe under Wine, each driver's own, with:
#   name                 what the messages call it
#   window_seconds       how long its window may take to show
#   drawn_seconds        and then to show the editor screen
#   us_layouts           the setxkbmap layouts in force for the US session
#   ru_layout_at_start   the layout the Russian session starts it under (Russian set after)
#   system_keys          Alt+F4 and Alt+Enter are answered without a window manager
#   primary_selection    the middle button pastes X11's primary selection
#   binary               the file the process runs, for finding it under strace
#   tools                the programs a session drives, besides it
#   session_seconds      the bound of a whole session
#   start(display, work, data_name, **how) -> (process, when it was started)
#   after                None, or what to do once a session's processes are stopped

def start(program, display, work, data_name, layout, **how):
    """The program on work/data_name with that keyboard layout in force; its console in work/stdout."""
    set_layout(display, layout)
    return program.start(display, work, data_name, **how)


def set_layout(display, layout):
    run_tool(['setxkbmap', '-display', display] + layout, os.environ)


def console(work):
    return open(os.path.join(work, 'stdout'), 'rb').read()


def ready_window(x, program, process, work, pid=None):
    """pid: the window's process when the program runs under another (strace)."""
    window = wait_window(x, process, program.window_seconds, pid=pid)
    focus(x, window)
    wait_picture(window, screen_drawn, program.drawn_seconds, 'the editor screen', os.path.join(work, 'capture.png'))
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
    (['Tab', 'Tab', 'End', 'Up'],            '40000\n\b', (2, 28), '4000'),  # above 32767: refused, mended
    (['Tab', 'Next', 'Next'],                '-1E-5',    (3, 16), '-1.0000000000000000818e-05'),  # r 10 t 7, r 16
    (['Home'],                               '8,5',      (3, 0),  '8.5'),     # a decimal comma
    (['Tab', 'Home'],                        '9',        (0, 0),  '9'),       # Tab from 3 wraps to 0
    (['shift+Tab', 'Down'],                  '10',       (3, 1),  '10'),      # Shift-Tab from 0 wraps to 3
    (['Escape', BOX_UP, 'n'],                '11',       (3, 1),  '11'),      # n: the editor goes on
]


def session_us_layout(program, golden, display, x, work):
    path, base = base_file(work)
    process, _ = start(program, display, work, 'data.dat', program.us_layouts)
    window = ready_window(x, program, process, work)
    saved = {}
    for keys, text, place, written in US_STEPS:
        press(display, window, keys + (edit(text) if text else ['Return'] + typed('999') + ['Escape']), golden, work)
        if written:
            saved[place] = written
    press(display, window, ['Escape', BOX_UP, 'y'], golden, work)
    status = wait_exit(program, process, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
    check_file(path, file_bytes(with_values(base, saved)))
    check(not os.path.exists(path + '.bak'), 'a complete file got a .bak')
    check(console(work) == b'', 'unexpected console text %r' % console(work))


# Russian layout: the exponent typed with Cyrillic е, Н answers no, д yes; the
# point and the comma where this layout has them (the / key, and with Shift)
# and the keypad's decimal key (its NumLock level, as a keyboard with NumLock
# on gives it); an integer too large refused.
RU_STEPS = [
    (['Return'] + typed('7е3') + ['Return'],          (0, 0), '7000'),
    (['Down', 'Return'] + typed('-1.5е-3') + ['Return'], (0, 1), '-0.0015000000000000000312'),
    (['Down', 'Return'] + typed('2,5') + ['Return'],  (0, 2), '2.5'),
    (['Down', 'Return', '3', 'Num_Lock', 'KP_Delete', 'Num_Lock', '7', '5', 'Return'], (0, 3), '3.75'),  # NumLock on
    (['Escape', BOX_UP, 'Cyrillic_EN'], None, None),                      # Н: no
    (['Tab', 'Return'] + typed('2е2') + ['Return'],   (1, 0), '200'),     # still editing
    (['Tab', 'Return'] + typed('-40000\n\b') + ['Return'], (2, 0), '-4000'),
]


def session_ru_layout(program, golden, display, x, work):
    path, base = base_file(work)
    process, _ = start(program, display, work, 'data.dat', program.ru_layout_at_start)
    window = ready_window(x, program, process, work)
    if program.ru_layout_at_start != ['ru']:
        set_layout(display, ['ru'])
    saved = {}
    for keys, place, written in RU_STEPS:
        press(display, window, keys, golden, work)
        if written:
            saved[place] = written
    press(display, window, ['Escape', BOX_UP, 'Cyrillic_de'], golden, work)  # д: yes
    status = wait_exit(program, process, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
    check_file(path, file_bytes(with_values(base, saved)))


# The close button (and Alt+F4 where the system answers it): the exit box comes
# up as for Esc (compared with the golden box); n goes on editing, y then saves
# the edits.
def session_close_button(program, golden, display, x, work):
    path, zeros = zeros_file(work, 'data.dat')
    process, _ = start(program, display, work, 'data.dat', ['us'])
    window = ready_window(x, program, process, work)
    send_keys(display, edit('5'))
    confirm = load_png(os.path.join(golden, 'dialog_confirm.png'))
    box = matches(confirm, [(88, 105, 607, 166)])  # cells 11 to 75: the box, its shadow and the cells they cross
    keep = os.path.join(work, 'capture.png')
    if program.system_keys:
        def box_gone(picture):
            return True if differences(picture, confirm, EXIT_BOX) else 'the exit box is still up'
        send_keys(display, ['alt+F4'])
        wait_picture(window, box, 10, 'the exit box after Alt+F4', keep)
        send_keys(display, ['n'])
        wait_picture(window, box_gone, 10, 'the editor after n', keep)
    close_window(x, window)
    wait_picture(window, box, 10, 'the exit box', keep)
    send_keys(display, ['y'])
    status = wait_exit(program, process, 20)
    check(status == 0, 'exit status %d, expected 0' % status)
    check_file(path, file_bytes(with_values(zeros, {(0, 0): '5'})))


# Fifty values typed in one burst (one xdotool call, no delay between keys,
# the exit and its answer included): every saved value exactly as typed.
def session_key_burst(program, golden, display, x, work):
    path, base = base_file(work)
    process, _ = start(program, display, work, 'data.dat', ['us'])
    ready_window(x, program, process, work)
    keys, values = [], {}
    for row in range(50):
        text = '%d' % (7000001 + 1013 * row)
        keys += edit(text) + ['Down']
        values[(0, row)] = text
    run_tool(['xdotool', 'key', '--delay', '0'] + keys + ['Escape', 'y'], dict(os.environ, DISPLAY=display))
    status = wait_exit(program, process, 60)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
    check_file(path, file_bytes(with_values(base, values)))


# The start screen, from the X server, matches the golden page of the editor's
# first key wait (all values zero): in the window's first size, resized wider
# and taller than 4:3, where the picture stands between black bars, and (where
# the system answers Alt+Enter) full screen and back.
RESIZES = [(1500, 1000), (1400, 1150)]
FIRST_SIZE = (1280, 960)
FULL_SCREEN = (1600, 1200)  # the Xvfb's screen (SCREEN)


def session_start_screen(program, golden, display, x, work):
    zeros_file(work, 'zeros.dat')
    process, _ = start(program, display, work, 'zeros.dat', ['us'])
    window = wait_window(x, process, program.window_seconds)
    size = window.get_geometry()
    check((size.width, size.height) == FIRST_SIZE, 'first size %dx%d, expected %dx%d' % (size.width, size.height,
                                                                                         *FIRST_SIZE))
    start_page = matches(load_png(os.path.join(golden, 'loop_start.png')))
    wait_picture(window, start_page, program.drawn_seconds, 'the golden start screen',
                 os.path.join(work, 'capture.png'))
    for w, h in RESIZES:
        window.configure(x=0, y=0, width=w, height=h)  # no window manager: taken as asked
        x.sync()
        wait_picture(window, start_page, 10, 'the golden start screen at %dx%d' % (w, h),
                     os.path.join(work, 'capture-%dx%d.png' % (w, h)))
        size = window.get_geometry()
        check((size.width, size.height) == (w, h), 'the window is %dx%d, not %dx%d' % (size.width, size.height, w, h))
    focus(x, window)
    if program.system_keys:
        for wanted in (FULL_SCREEN, RESIZES[-1]):  # Alt+Enter: the whole screen, and back
            send_keys(display, ['alt+Return'])
            wait_size(window, wanted)
            wait_picture(window, start_page, 10, 'the golden start screen at %dx%d' % wanted,
                         os.path.join(work, 'capture-%dx%d.png' % wanted))
    send_keys(display, ['Escape', 'y'])
    status = wait_exit(program, process, 20)
    check(status == 0, 'exit status %d, expected 0' % status)
    check(console(work) == b'', 'console: %r' % console(work))


def wait_size(window, wanted):
    deadline = time.monotonic() + 10
    while True:
        size = window.get_geometry()
        if (size.width, size.height) == wanted:
            return
        check(time.monotonic() < deadline, 'the window is %dx%d, not %dx%d' % (size.width, size.height, *wanted))
        time.sleep(0.05)


# ---- The mouse ----------------------------------------------------------------------------
# Page pixels of the screen's places: a name of column c in visible row r, the value bar.

def name_at(column, row):
    return ((10, 164, 325, 484)[column] + 70, 48 + 20 * row + 5)


VALUE_BAR = (330, 328)
IN_EXIT_BOX = (320, 130)


def click_page(display, window, at, button=1, repeat=1):
    """Real X button presses (xdotool) on the window pixel that shows page pixel at."""
    g = window.get_geometry()
    px, py, pw, ph = letterbox(g.width, g.height)
    wx, wy = px + (2 * at[0] + 1) * pw // 1280, py + (2 * at[1] + 1) * ph // 700
    run_tool(['xdotool', 'mousemove', '--window', str(window.id), str(wx), str(wy), 'click', '--repeat',
              str(repeat), '--delay', '60', str(button)], dict(os.environ, DISPLAY=display))


def wheel(notches):
    """Turns of the wheel over the lists (buttons 4 up, 5 down)."""
    return ('wheel', notches)


def click(column_row=None, at=None, double=False):
    return ('click', at if at is not None else name_at(*column_row), double)


# Each step as the mouse does it and as keys do it; between the two the
# typed keys of a value are the same.
MOUSE_STEPS = [
    ([click((0, 5))],                                   ['Down'] * 5),
    ([click((0, 5), double=True)] + typed('7') + ['Return'], ['Return'] + typed('7') + ['Return']),
    ([wheel(-12)],                                      ['Down'] * 12),          # the list scrolls
    ([wheel(3)],                                        ['Up'] * 3),
    ([click((2, 8))],                                   ['Tab', 'Tab'] + ['Down'] * 8),  # the name in column 2
    ([click((2, 6))],                                   ['Up'] * 2),
    ([click(at=VALUE_BAR)] + typed('40000\n\b') + ['Return'], ['Return'] + typed('40000\n\b') + ['Return']),
    ([click((0, 0))],                                   ['Tab', 'Tab'] + ['Up'] * 6),  # from the row column 0 kept
    (['Return', click((0, 9)), click((1, 1), double=True), wheel(-2)] + typed('5') + ['Return'],
     ['Return'] + typed('5') + ['Return']),                                      # the edit box takes no click
    (['Tab', 'Tab', 'Tab', 'End', 'Up', 'Up', 'Tab', click((3, 9), double=True)] + typed('6,5') + ['Return'],
     ['Tab', 'Tab', 'Tab', 'End', 'Up', 'Up', 'Tab'] + ['Tab'] * 3 + ['Down'] * 2 + ['Return'] + typed('6,5') +
     ['Return']),                                                                # another column's last item
    (['Escape', BOX_UP, click(at=IN_EXIT_BOX), wheel(1), 'n'], ['Escape', BOX_UP, 'n']),
]
MOUSE_SAVED = {(0, 5): '7', (2, 6): '4000', (0, 8): '5', (3, 16): '6.5'}


def act(display, window, steps, golden, work):
    """Keys (press's list, BOX_UP included) and mouse actions in their order."""
    keys = []
    for step in steps + [None]:
        if isinstance(step, str):
            keys.append(step)
            continue
        press(display, window, keys, golden, work)
        keys = []
        if step is None:
            break
        if step[0] == 'wheel':
            click_page(display, window, name_at(0, 4), 4 if step[1] > 0 else 5, abs(step[1]))
        else:
            click_page(display, window, step[1], 1, 2 if step[2] else 1)


def settled(window, seconds=10):
    """The window's picture once it has stayed the same for half a second."""
    deadline, last, since = time.monotonic() + seconds, None, time.monotonic()
    while time.monotonic() < deadline:
        picture = capture(window)[0]
        if picture != last:
            last, since = picture, time.monotonic()
        elif time.monotonic() - since >= 0.5:
            return picture
        time.sleep(0.05)
    raise Failed('the picture did not settle within %d s' % seconds)


def mouse_run(program, golden, display, x, work, with_mouse, pictures):
    """One run of MOUSE_STEPS, the mouse's or the keys' side: after each step the
    picture is the one recorded (the keys' run records them)."""
    path, base = base_file(work)
    process, _ = start(program, display, work, 'data.dat', ['us'])
    window = ready_window(x, program, process, work)
    for n, (mouse, keys) in enumerate(MOUSE_STEPS):
        act(display, window, mouse if with_mouse else keys, golden, work)
        if with_mouse:
            wait_picture(window, matches(pictures[n]), 10, 'the page of the keys after step %d' % (n + 1),
                         os.path.join(work, 'capture-%d.png' % (n + 1)))
        else:
            pictures.append(settled(window))
    press(display, window, ['Escape', BOX_UP, 'y'], golden, work)
    status = wait_exit(program, process, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
    check_file(path, file_bytes(with_values(base, MOUSE_SAVED)))


# Clicks, double clicks and the wheel as real X button events: after each step
# the page is the one its keys left, and the file's bytes are the keys'.
def session_mouse(program, golden, display, x, work):
    pictures = []
    mouse_run(program, golden, display, x, work, False, pictures)
    mouse_run(program, golden, display, x, work, True, pictures)


# ---- The clipboard ------------------------------------------------------------------------

def set_selection(display, text, selection='clipboard'):
    """xclip owns the selection with the text until another takes it or the display
    ends (a child of its own, which keeps no pipe of ours)."""
    import subprocess
    subprocess.run(['xclip', '-selection', selection, '-i'], input=text.encode(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=10, env=dict(os.environ, DISPLAY=display), check=True)


def xclip(display, args):
    import subprocess
    return subprocess.run(['xclip'] + args, capture_output=True, timeout=10,
                          env=dict(os.environ, DISPLAY=display)).stdout.decode()


def wait_selection(display, wanted, seconds=10):
    deadline = time.monotonic() + seconds
    while True:
        got = xclip(display, ['-selection', 'clipboard', '-o'])
        if got == wanted:
            return
        check(time.monotonic() < deadline, 'the clipboard holds %r, not %r' % (got, wanted))
        time.sleep(0.1)


# Numbers as a spreadsheet in a Russian locale copies them, pasted with Ctrl+V,
# Shift+Insert and (where there is one) the middle button's primary selection
# into edit boxes; text that is no number pastes nothing; Ctrl+C and
# Ctrl+Insert copy a value's file text. The saved bytes are those of the keys.
def session_clipboard(program, golden, display, x, work):
    path, base = base_file(work)
    process, _ = start(program, display, work, 'data.dat', ['us'])
    window = ready_window(x, program, process, work)
    # Each paste taken (the picture settled) before the next text takes the selection.
    set_selection(display, '1 234,5')
    send_keys(display, ['Return', 'ctrl+v', 'Return'])
    settled(window)
    set_selection(display, '\u22122,5e\u22123\n')
    send_keys(display, ['Down', 'Return', 'shift+Insert', 'Return'])
    settled(window)
    set_selection(display, '12 кг')
    send_keys(display, ['Down', 'Return', 'ctrl+v', 'Escape'])          # no number: the value stays
    settled(window)
    saved = {(0, 0): '1234.5', (0, 1): '-0.002500000000000000052'}
    if program.primary_selection:
        set_selection(display, '7\u00a0000', 'primary')
        send_keys(display, ['Down', 'Return'])
        time.sleep(0.5)  # the edit box is up before the button
        click_page(display, window, (320, 200), 2)
        send_keys(display, ['Return'])
        settled(window)
        saved[(0, 3)] = '7000'
    send_keys(display, ['Home', 'ctrl+c'])
    wait_selection(display, '1234.5')
    send_keys(display, ['Tab', 'Down', 'ctrl+Insert'])
    wait_selection(display, '2001')
    send_keys(display, ['Down', 'Return', 'ctrl+v', 'Return'])          # pasted into the next value
    saved[(1, 2)] = '2001'
    press(display, window, ['Escape', BOX_UP, 'y'], golden, work)
    status = wait_exit(program, process, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
    check_file(path, file_bytes(with_values(base, saved)))


# The window's title names the file being edited, its last component as typed,
# in UTF-8 (_NET_WM_NAME) before the program's name.
def session_window_title(program, golden, display, x, work):
    os.makedirs(os.path.join(work, 'папка'))
    path, zeros = zeros_file(work, os.path.join('папка', 'сталь.dat'))
    process, _ = start(program, display, work, os.path.join('папка', 'сталь.dat'), ['us'])
    window = ready_window(x, program, process, work)
    from Xlib import X
    deadline, title = time.monotonic() + 10, None
    while time.monotonic() < deadline:
        prop = window.get_full_property(x.intern_atom('_NET_WM_NAME'), X.AnyPropertyType)
        title = bytes(prop.value).decode('utf-8', 'replace') if prop else None
        if title == 'сталь.dat — vormix1':
            break
        time.sleep(0.1)
    check(title == 'сталь.dat — vormix1', 'the window is titled %r (WM_NAME %r)' %
          (title, window.get_wm_name()))
    press(display, window, ['Escape', BOX_UP, 'y'], golden, work)
    status = wait_exit(program, process, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))


# The sessions both programs have, by name; each driver adds its own.
SESSIONS = {
    'us_layout': session_us_layout,
    'ru_layout': session_ru_layout,
    'close_button': session_close_button,
    'start_screen': session_start_screen,
    'key_burst': session_key_burst,
    'mouse': session_mouse,
    'clipboard': session_clipboard,
    'window_title': session_window_title,
}


# ---- Runs to end without the save (each driver's own sessions) --------------------------

def start_editing(program, display, x, work, **how):
    """The program on a complete file, its screen drawn and the second value
    edited to 5 (on screen): its process, the file's path and lines. Rescue
    files of an earlier run in work/tmp and journals beside the data file go
    first, so that no question comes."""
    for name in os.listdir(os.path.join(work, 'tmp')) if os.path.isdir(os.path.join(work, 'tmp')) else ():
        os.remove(os.path.join(work, 'tmp', name))
    for name in os.listdir(work):
        if '.vormix1-' in name:
            os.remove(os.path.join(work, name))
    path, base = base_file(work)
    process, _ = start(program, display, work, 'data.dat', ['us'], **how)
    pid = traced_program(process.pid, program.binary) if how.get('prefix') else None
    window = ready_window(x, program, process, work, pid)
    before, _, _ = capture(window)
    send_keys(display, ['Down'] + edit('5'))
    value_bar = [(210, 326, 540, 333)]

    def edit_shown(picture):
        if not differences(picture, before, value_bar):
            return 'the value bar still shows the old value'
        return True if picture[640 * 175 + 125] != GREY else 'the edit box is still up'
    wait_picture(window, edit_shown, 10, 'the edited value', os.path.join(work, 'capture.png'))
    return process, path, base


def editor_of(binary):
    """The editor program the command binary becomes for an editing run, as
    the command finds it (beside it, else in ../lib/vormix1/), or None where
    binary is the editor itself (Windows)."""
    folder = os.path.dirname(os.path.realpath(binary))
    for editor in (os.path.join(folder, 'vormix1-editor'), os.path.join(folder, '..', 'lib', 'vormix1', 'vormix1-editor')):
        if os.path.exists(editor):
            return os.path.realpath(editor)
    return None


def runs_program(pid, binary):
    """Whether process pid runs binary, or the editor binary became."""
    return os.readlink('/proc/%s/exe' % pid) in (os.path.realpath(binary), editor_of(binary))


def traced_program(tracer, binary):
    """The pid of the program a tracer runs: strace forks short-lived probes of
    its own first, so the child must be running the binary."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        for child in open('/proc/%d/task/%d/children' % (tracer, tracer)).read().split():
            try:
                if runs_program(child, binary):
                    return int(child)
            except OSError:
                pass
        time.sleep(0.005)
    raise Failed('the program did not start under the tracer')


EDIT = {(0, 1): '5'}  # what start_editing typed
JOURNAL = 'data.dat.vormix1-journal.txt'  # the journal beside work/data.dat


def journal_line(index, text, typed=False):
    """A journal's line: the value padded with blanks to 30 bytes, the last a tab
    where the place was typed, its check (the low 32 bits of the 64-bit FNV-1a
    of the line's number, one byte, and those 30 bytes; highest bit first, tab
    1, blank 0), CR LF."""
    padded = text.ljust(29).encode() + (b'\t' if typed else b' ')
    hash = 14695981039346656037
    for byte in bytes([index]) + padded:
        hash = ((hash ^ byte) * 1099511628211) % (1 << 64)
    return padded + bytes(9 if hash >> bit & 1 else 32 for bit in range(31, -1, -1)) + b'\r\n'


def journal_bytes(lines, base=None):
    """A journal's 167 lines, each as journal_line makes it, typed where it
    differs from base (None: a journal of the format that marked none)."""
    values = [t for column in lines for t in column]
    before = [t for column in base for t in column] if base is not None else values
    return b''.join(journal_line(index, text, text != before[index]) for index, text in enumerate(values))


def check_journal(path, lines, base):
    """The journal at path: the values of lines, those that differ from base's
    typed, then the record of the file read, 7 lines of blanks and tabs."""
    check(os.path.exists(path), path + ' was not written')
    got = open(path, 'rb').read()
    wanted = journal_bytes(lines, base)
    check(got[:len(wanted)] == wanted, '%s: %s' % (os.path.basename(path), first_difference(got[:len(wanted)], wanted)))
    record = got[len(wanted):]
    check(len(record) == 7 * 64 and all(line[:62].strip(b' \t') == b'' and line[62:] == b'\r\n'
                                        for line in (record[k:k + 64] for k in range(0, len(record), 64))),
          '%s: no record of the file read after the values' % os.path.basename(path))


# ---- A driver's main ----------------------------------------------------------------------

def drive(argv, sessions, usage, program_of, xvfb=lambda session: {}):
    """`--list`: the sessions' names, for CMake. Else argv is as usage names it
    (the program's arguments, the golden pages' folder, the session), and that
    session runs on a private Xvfb started as xvfb(session) says. The status:
    0 passed, 1 failed, 2 misused, 77 skipped (a tool is missing)."""
    if argv == ['--list']:
        print(';'.join(sessions))
        return 0
    if len(argv) != len(usage.split()) - 1 or argv[-1] not in sessions:
        print('usage: %s | --list; sessions: %s' % (usage, ' '.join(sessions)))
        return 2
    program = program_of(*(os.path.abspath(a) for a in argv[:-2]))
    golden, session = os.path.abspath(argv[-2]), argv[-1]
    skip_unless_tools(program.tools)
    return run_session(session, lambda display, x, work: sessions[session](program, golden, display, x, work),
                       program.name, program.session_seconds, SCREEN, after=program.after, **xvfb(session))
