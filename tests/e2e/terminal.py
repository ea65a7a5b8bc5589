#!/usr/bin/python3
# The real vormix1 in real terminals, with no display named for it: tmux for
# the text screen (capture-pane -e: every text and colour against the golden
# text screens) and xterm -ti vt340 on a private Xvfb for the sixel picture
# (compared with the golden pages at each page pixel's centre), keys and a click sent as
# the terminals send them, the saved file's bytes and the exit status checked.
#
# tmux panes of 80x23 (its status line) and 80x22 (tmux in tmux) and one too
# small, and xterm -ti vt340 at its default size, too small for the picture.
#
# Usage: terminal.py VORMIX1 GOLDEN_DIR SESSION   |   terminal.py --list
import os
import re
import shutil
import subprocess
import sys
import time

import sessions
from sessions import (EXIT_BOX, WHOLE_PAGE, check, check_file, differences, file_bytes, load_png, save_picture,
                      with_values, zeros_file)
from xtools import EGA_RGB, Failed, die_with_parent, spawn, wait_bounded


class Terminal:
    """The Linux binary, run in a terminal rather than in its window."""
    name = 'vormix1'
    tools = ('tmux', 'screen', 'xterm', 'mlterm', 'Xvfb', 'xdotool')
    session_seconds = 120
    after = None

    def __init__(self, binary):
        self.binary = binary


def program_env(work):
    env = dict(os.environ, TMPDIR=os.path.join(work, 'tmp'), LANG='C.UTF-8', TERM='xterm')
    for name in ('DISPLAY', 'WAYLAND_DISPLAY', 'LC_ALL', 'LC_CTYPE', 'VORMIX1_DISPLAY', 'TMUX'):
        env.pop(name, None)
    os.makedirs(env['TMPDIR'], exist_ok=True)
    return env


# ---- tmux: the text screen ----------------------------------------------------------------------

# The terminal's colour number of each EGA colour.
ANSI_OF_EGA = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
EGA_OF_ANSI = {a: e for e, a in enumerate(ANSI_OF_EGA)}


def cells_of_capture(text):
    """capture-pane -e -p: rows of (character, foreground, background), EGA
    colours; the colours set on one line hold on the next."""
    rows, fg, bg = [], 7, 0
    for line in text.split('\n')[:24]:
        row = []
        for token in re.findall(r'\x1b\[[0-9;]*m|[^\x1b]', line):
            if not token.startswith('\x1b'):
                row.append((token, fg, bg))
                continue
            codes = [int(c) for c in token[2:-1].split(';') if c] or [0]
            for c in codes:
                if c == 0:
                    fg, bg = 7, 0
                elif 30 <= c <= 37 or 90 <= c <= 97:
                    fg = EGA_OF_ANSI[c - 30 if c < 90 else c - 90 + 8]
                elif 40 <= c <= 47 or 100 <= c <= 107:
                    bg = EGA_OF_ANSI[c - 40 if c < 100 else c - 100 + 8]
                elif c == 39:
                    fg = 7
                elif c == 49:
                    bg = 0
        rows.append(row + [(' ', 7, 0)] * (80 - len(row)))
    return rows


def golden_text(golden, name):
    lines = open(os.path.join(golden, 'text_%s.txt' % name), encoding='utf-8').read().split('\n')
    return lines[:24], lines[24:48], lines[48:72]


def text_differences(rows, golden):
    chars, fgs, bgs = golden
    wrong = []
    for r in range(24):
        for c in range(80):
            ch, fg, bg = rows[r][c] if r < len(rows) else (' ', 7, 0)
            want_fg = fgs[r][c]
            if ch != chars[r][c] or '%X' % bg != bgs[r][c] or (want_fg != '.' and '%X' % fg != want_fg):
                wrong.append((r, c, ch, chars[r][c]))
    return wrong


class Tmux:
    """A tmux server of its own (a server just killed may still hold its
    socket, so each gets a new one)."""

    def __init__(self, work, name):
        self.socket = os.path.join(work, 'tmux-%s.socket' % name)
        self.status = os.path.join(work, 'status')

    def run(self, *args):
        return subprocess.run(['tmux', '-S', self.socket] + list(args), capture_output=True, text=True,
                              timeout=20).stdout

    def start(self, command, env, rows=24):
        """command in a pane of 80 x rows; its exit status to a file, and the pane kept."""
        if os.path.exists(self.status):
            os.remove(self.status)
        script = '%s; echo $? > %s; sleep 60' % (command, self.status)
        subprocess.run(['tmux', '-S', self.socket, '-f', '/dev/null', 'new-session', '-d', '-x', '80', '-y', str(rows),
                        script], env=env, check=True, timeout=20)

    def keys(self, *keys, literal=False):
        self.run('send-keys', '-t', '0', *(['-l'] if literal else []), *keys)

    def screen(self):
        return self.run('capture-pane', '-p', '-e', '-t', '0')

    def wait_for(self, golden, seconds, what):
        deadline, wrong = time.monotonic() + seconds, None
        while time.monotonic() < deadline:
            wrong = text_differences(cells_of_capture(self.screen()), golden)
            if not wrong:
                return
            time.sleep(0.1)
        raise Failed('%s: %d cells differ, first %s; screen:\n%s' % (what, len(wrong), wrong[:3],
                                                                 self.run('capture-pane', '-p', '-t', '0')))

    def wait_for_text(self, texts, seconds, what):
        """Every one of texts somewhere on the pane."""
        deadline, shown = time.monotonic() + seconds, ''
        while time.monotonic() < deadline:
            shown = self.run('capture-pane', '-p', '-t', '0')
            if all(t in shown for t in texts):
                return
            time.sleep(0.1)
        raise Failed('%s: not all of %s on the pane:\n%s' % (what, texts, shown))

    def exit_status(self, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if os.path.exists(self.status) and open(self.status).read().endswith('\n'):
                return int(open(self.status).read())
            time.sleep(0.1)
        raise Failed('the program did not end')

    def stop(self):
        self.run('kill-server')


# Each golden text screen reached from the start in a terminal of 80x24:
# keys as tmux sends them, the golden screen, the keys that end the run
# and the values the file then holds.
TEXT_STEPS = [
    ('start', [], ['Escape', 'y'], {}),
    ('page_down', ['Tab', 'Down', 'Down', 'Down', 'NPage'], ['Escape', 'д'], {}),
    ('edit_box', ['Down', 'Enter', '1', '.', '5'], ['Enter', 'Escape', 'Д'], {(0, 1): '1.5'}),
    ('exit_box', ['Escape'], ['y'], {}),
]


def session_text_in_tmux(program, golden, display, x, work):
    for name, keys, ending, values in TEXT_STEPS:
        path, zeros = zeros_file(work, 'zeros.dat')
        tmux = Tmux(work, name)
        try:
            tmux.start('%s %s' % (program.binary, path), program_env(work))
            tmux.wait_for(golden_text(golden, 'start'), 10, 'the start screen')
            for key in keys:
                tmux.keys(key, literal=len(key) == 1)
                time.sleep(0.1)
            tmux.wait_for(golden_text(golden, name), 10, 'the golden text screen ' + name)
            for key in ending:
                tmux.keys(key, literal=len(key) == 1)
                time.sleep(0.1)
            status = tmux.exit_status()
            check(status == 0, '%s: exit status %d' % (name, status))
            check_file(path, file_bytes(with_values(zeros, values)))
        finally:
            tmux.stop()


EDIT_BOX_TEXTS = ['ВВЕДИТЕ НОВОЕ ЗНАЧЕНИЕ И НАЖМИТЕ КЛАВИШУ "Enter"', 'НАЖАТИЕ КЛАВИШИ "Esc" - ОТКАЗ ОТ ВВОДА',
                  '║       1.5 ', 'ЗНАЧЕНИЕ:', 'Esc - окончание редактирования']
EXIT_BOX_TEXTS = ['З А К О Н Ч И Т Ь   Р Е Д А К Т И Р О В А Н И Е  ? (Д/Н)', 'ЗНАЧЕНИЕ:', 'ИСХОДНЫЕ ДАННЫЕ']


def session_text_in_short_tmux(program, golden, display, x, work):
    """Panes of 80x23 and 80x22: a whole edit and save, the boxes' texts on
    the pane, and nothing scrolled away (the titles stay on it)."""
    for rows in (23, 22):
        path, zeros = zeros_file(work, 'zeros.dat')
        tmux = Tmux(work, 'rows%d' % rows)
        try:
            tmux.start('%s %s' % (program.binary, path), program_env(work), rows)
            tmux.wait_for_text(['ИСХОДНЫЕ ДАННЫЕ', 'ЗНАЧЕНИЕ:', 'Esc - окончание редактирования'], 10,
                               '80x%d: the start screen' % rows)
            for key in ['Down', 'Enter', '1', '.', '5']:
                tmux.keys(key, literal=len(key) == 1)
                time.sleep(0.1)
            tmux.wait_for_text(EDIT_BOX_TEXTS, 10, '80x%d: the edit box' % rows)
            for key in ['Enter', 'Escape']:
                tmux.keys(key)
                time.sleep(0.1)
            tmux.wait_for_text(EXIT_BOX_TEXTS, 10, '80x%d: the exit box' % rows)
            tmux.keys('д', literal=True)
            status = tmux.exit_status()
            check(status == 0, '80x%d: exit status %d' % (rows, status))
            check_file(path, file_bytes(with_values(zeros, {(0, 1): '1.5'})))
        finally:
            tmux.stop()


def session_too_small_tmux(program, golden, display, x, work):
    """A pane of 80x21: how large it must be and how to end, and Esc then y
    end the run with the save; the keys between change nothing."""
    path, zeros = zeros_file(work, 'zeros.dat')
    tmux = Tmux(work, 'small')
    try:
        tmux.start('%s %s' % (program.binary, path), program_env(work), 21)
        tmux.wait_for_text(['Нужен терминал не меньше 80x22 (сейчас 80x21).',
                            'Esc, затем Д (Y): сохранить и закончить'], 10, 'the notice')
        for key in ['Down', 'Enter', '7', 'Enter', 'Escape', 'y']:
            tmux.keys(key, literal=len(key) == 1)
            time.sleep(0.1)
        status = tmux.exit_status()
        check(status == 0, 'exit status %d' % status)
        check_file(path, file_bytes(zeros))
    finally:
        tmux.stop()


# ---- xterm: the sixel picture --------------------------------------------------------------------

def place(columns, rows, cell_w, cell_h, most):
    """Where the program puts the picture (machine/terminal/terminal_picture.cpp) within
    the largest image the terminal takes (most, WxH): the factors and the
    top-left pixel."""
    width, height = columns * cell_w, (rows - 1) * cell_h - 5
    width, height = min(width, most[0]), min(height, most[1])
    best = None
    for fx in range(1, width // 640 + 1):
        for fy in range(fx, int(fx * 640 * 3 / (350 * 4) + 0.5) + 1):
            if 350 * fy <= height and (best is None or fx * fy > best[0] * best[1]):
                best = (fx, fy)
    check(best is not None, 'the picture does not fit %dx%d cells of %dx%d' % (columns, rows, cell_w, cell_h))
    fx, fy = best
    return (fx, fy, (columns * cell_w - 640 * fx) // 2 // cell_w * cell_w,
            ((rows - 1) * cell_h - 350 * fy) // 2 // cell_h * cell_h)


def nearest_ega(r, g, b):
    """The EGA colour a sixel colour register in percent shows as, -1 for none near."""
    for c, (er, eg, eb) in enumerate(EGA_RGB):
        if abs(r - er) <= 3 and abs(g - eg) <= 3 and abs(b - eb) <= 3:
            return c
    return -1


def capture_picture(window, fx, fy, left, top):
    """The page back from the terminal's window: each page pixel sampled at the
    centre of the terminal pixels it was enlarged to."""
    from Xlib import X
    geometry = window.get_geometry()
    w, h = geometry.width, geometry.height
    image = window.get_image(0, 0, w, h, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    picture = []
    for y in range(350):
        py = top + y * fy + fy // 2
        for x in range(640):
            px = left + x * fx + fx // 2
            at = 4 * (w * py + px)
            picture.append(nearest_ega(data[at + 2], data[at + 1], data[at]) if py < h and px < w else -1)
    return picture


def xterm_window(x, pid, seconds=20):
    from Xlib import X, error
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for child in x.screen().root.query_tree().children:
            try:
                if child.get_attributes().map_state == X.IsViewable and child.get_wm_class() is not None:
                    return child
            except error.XError:
                continue
        time.sleep(0.1)
    raise Failed('no xterm window')


# Sizes of xterm (cells of 6x13, the fixed font) and the largest sixel image
# it takes (its maxGraphicSize, which the program asks for): the page's own
# size; 2x3 (1280x1050) held back to 1x1 by xterm's default 1000x1000; 2x3.
XTERM_SIZES = [(120, 32, None), (220, 86, None), (220, 86, '2000x2000')]
XTERM_DEFAULT_MOST = (1000, 1000)


def steps_then_save(steps, focus, shows, env, delay_ms, term, status_file, path, zeros):
    """Each step's keys typed into the focused terminal and its golden page
    (none: the last step) waited for; then the terminal ends with the
    program, status 0, the file saved as it was read."""
    for keys, wanted, areas, what in steps:
        focus()
        subprocess.run(['xdotool', 'key', '--delay', str(delay_ms)] + keys, env=env, timeout=20)
        if wanted is not None:
            shows(wanted, areas, what)
    wait_bounded(term, 20, '%s did not end after the save' % os.path.basename(term.args[0]))
    check(open(status_file).read().strip() == '0', 'exit status ' + open(status_file).read())
    check_file(path, file_bytes(zeros))


def session_sixel_in_xterm(program, golden, display, x, work):
    from Xlib import X
    start_page = load_png(os.path.join(golden, 'loop_start.png'))
    confirm = load_png(os.path.join(golden, 'dialog_confirm.png'))
    for columns, rows, most in XTERM_SIZES:
        path, zeros = zeros_file(work, 'zeros.dat')
        env = dict(program_env(work), DISPLAY=display)
        status_file = os.path.join(work, 'status')
        script = '%s %s; echo $? > %s' % (program.binary, path, status_file)
        resources = ['-xrm', 'XTerm*maxGraphicSize: ' + most] if most else []
        term = spawn(['xterm', '-ti', 'vt340', '-fn', 'fixed', '-b', '0', '-geometry', '%dx%d+0+0' % (columns, rows)]
                     + resources + ['-e', 'env', '-u', 'DISPLAY', 'sh', '-c', script], env=env,
                     preexec_fn=die_with_parent)
        try:
            window = xterm_window(x, term.pid)
            limit = tuple(int(n) for n in most.split('x')) if most else XTERM_DEFAULT_MOST
            fx, fy, left, top = place(columns, rows, 6, 13, limit)
            def shows(wanted, areas, what, same=True):
                deadline, wrong = time.monotonic() + 20, None
                while time.monotonic() < deadline:
                    picture = capture_picture(window, fx, fy, left, top)
                    wrong = differences(picture, wanted, areas)
                    if bool(wrong) != same:
                        return
                    time.sleep(0.2)
                save_picture(picture, os.path.join(work, 'capture-%dx%d.png' % (columns, rows)))
                if same:
                    raise Failed('%dx%d (%dx%d enlargement): the golden %s differs in %d pixels, first %s'
                                 % (columns, rows, fx, fy, what, len(wrong), wrong[:3]))
                raise Failed('%dx%d: %s' % (columns, rows, what))

            def focus():
                window.set_input_focus(X.RevertToParent, X.CurrentTime)
                x.sync()

            # A click on the name three rows down (page pixel 80, 113), in the
            # terminal's pixels where xterm reports them: Up three times is the start again.
            shows(start_page, WHOLE_PAGE, 'start screen')
            focus()
            subprocess.run(['xdotool', 'mousemove', '--window', str(window.id), str(left + 80 * fx + fx // 2),
                            str(top + 113 * fy + fy // 2), 'click', '1'], env=env, timeout=20)
            shows(start_page, WHOLE_PAGE, 'the click moved no cursor', same=False)
            steps_then_save([(['Up', 'Up', 'Up'], start_page, WHOLE_PAGE, 'start screen after the click'),
                             (['Escape'], confirm, EXIT_BOX, 'exit box'), (['y'], None, None, None)],
                            focus, shows, env, 50, term, status_file, path, zeros)
        finally:
            if term.poll() is None:
                term.kill()


# ---- Status lines: tmux's pane title and GNU screen's hardstatus ------------------------------------

def run_in_screen(program, work, path):
    """The program in a detached GNU screen of its own: what the window's
    hardstatus was before the run, and after it ended with Esc and y."""
    env = dict(program_env(work), SCREENDIR=os.path.join(work, 'screens'), TERM='xterm')
    os.makedirs(env['SCREENDIR'], mode=0o700, exist_ok=True)
    status = os.path.join(work, 'screen-status')
    name = 'vormix1-%d' % os.getpid()

    def screen(*args):
        return subprocess.run(['screen', '-S', name, '-p', '0'] + list(args), env=env, capture_output=True,
                              text=True, timeout=20).stdout

    subprocess.run(['screen', '-dmS', name, '-c', '/dev/null', 'sh', '-c',
                    'sleep 1; %s %s; echo $? > %s; sleep 60' % (program.binary, path, status)], env=env,
                   check=True, timeout=20)
    try:
        before = screen('-Q', 'windows', '%h')
        time.sleep(3)
        screen('-X', 'stuff', '\033')
        time.sleep(0.5)
        screen('-X', 'stuff', 'y')
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not (os.path.exists(status) and open(status).read().endswith('\n')):
            time.sleep(0.1)
        check(os.path.exists(status), 'the program did not end in screen')
        check(open(status).read().strip() == '0', 'exit status in screen ' + open(status).read())
        return before, screen('-Q', 'windows', '%h')
    finally:
        screen('-X', 'quit')


def session_status_lines_kept(program, golden, display, x, work):
    """A run in tmux leaves the pane's title as it was, one in GNU screen
    its hardstatus (both take an APC for it)."""
    path, zeros = zeros_file(work, 'zeros.dat')
    tmux = Tmux(work, 'title')
    try:
        tmux.start('sleep 1; %s %s' % (program.binary, path), program_env(work))
        tmux.run('select-pane', '-t', '0', '-T', 'kept title')
        tmux.wait_for(golden_text(golden, 'start'), 10, 'the start screen')
        tmux.keys('Escape')
        time.sleep(0.3)
        tmux.keys('y', literal=True)
        check(tmux.exit_status() == 0, 'exit status in tmux')
        title = tmux.run('display-message', '-p', '-t', '0', '#{pane_title}').strip()
        check(title == 'kept title', 'the pane title after the run: %r' % title)
    finally:
        tmux.stop()
    check_file(path, file_bytes(zeros))
    before, after = run_in_screen(program, work, path)
    check(before == after, 'screen\'s hardstatus after the run: %r, before %r' % (after, before))
    check_file(path, file_bytes(zeros))


# ---- A terminal that goes away --------------------------------------------------------------------

def program_below(pid, binary):
    """The pid of binary among pid's descendants, or None."""
    try:
        children = open('/proc/%d/task/%d/children' % (pid, pid)).read().split()
    except OSError:
        return None
    for child in (int(c) for c in children):
        try:
            if sessions.runs_program(child, binary):
                return child
        except OSError:
            continue
        found = program_below(child, binary)
        if found is not None:
            return found
    return None


def lock_is_free(path):
    import fcntl
    with open(path, 'rb') as f:
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except OSError:
            return False


def session_terminal_killed_with_display(program, golden, display, x, work):
    """xterm killed under the program while DISPLAY names a display that
    answers: no box on it, no process left, the file free and the typed value
    in the journal, all within a bound only a hang overruns."""
    from Xlib import X
    for name in os.listdir(work):
        if '.vormix1-' in name:
            os.remove(os.path.join(work, name))
    path, base = sessions.base_file(work)
    env = dict(program_env(work), DISPLAY=display)
    term = spawn(['xterm', '-fn', 'fixed', '-geometry', '80x24+0+0', '-e', program.binary, '--terminal', path],
                 env=env, preexec_fn=die_with_parent)
    try:
        window = xterm_window(x, term.pid)
        deadline, editor = time.monotonic() + 20, None
        while editor is None and time.monotonic() < deadline:
            editor = program_below(term.pid, program.binary)
            time.sleep(0.1)
        check(editor is not None, 'the program did not start in xterm')
        check(not lock_is_free(path), 'the editor holds no lock on its file')
        journal = os.path.join(work, sessions.JOURNAL)
        time.sleep(1)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        x.sync()
        subprocess.run(['xdotool', 'key', '--delay', '50', 'Down', 'Return', '5', 'Return'], env=env, timeout=20)
        edited = sessions.with_values(base, sessions.EDIT)
        wanted = sessions.journal_bytes(edited, base)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and (not os.path.exists(journal) or
                                               open(journal, 'rb').read()[:len(wanted)] != wanted):
            time.sleep(0.1)
        term.kill()
        wait_bounded(term, 20)
        # A process's files close after its memory goes: both are waited for.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and (os.path.exists('/proc/%d/exe' % editor) or not lock_is_free(path)):
            time.sleep(0.05)
        check(not os.path.exists('/proc/%d/exe' % editor), 'the program still runs after its terminal went')
        check(lock_is_free(path), 'the file is still locked after the terminal went')
        shown = [w for w in x.screen().root.query_tree().children if w.get_attributes().map_state == X.IsViewable]
        check(not shown, 'a window was left on the display: %s' % [w.get_wm_name() for w in shown])
        sessions.check_journal(journal, edited, base)
        check_file(path, file_bytes(base))
    finally:
        if term.poll() is None:
            term.kill()


# ---- mlterm: the sixel picture, updated --------------------------------------------------------

MLTERM_MARGIN = 2  # pixels around mlterm's cells in its text window


def mlterm_text_window(x, seconds=20):
    """mlterm's window, and its child that holds the cells."""
    from Xlib import X
    top = xterm_window(x, None, seconds)
    children = [c for c in top.query_tree().children if c.get_attributes().map_state == X.IsViewable]
    check(len(children) >= 1, 'mlterm shows no text window')
    return max(children, key=lambda c: c.get_geometry().width * c.get_geometry().height)


def session_sixel_in_mlterm(program, golden, display, x, work):
    """The picture in mlterm, which fills the rest of a sixel image's last
    cells with its background: after moves there and back, and Tab and back,
    the start screen again at every page pixel, then the exit box, and y saves."""
    from Xlib import X
    start_page = load_png(os.path.join(golden, 'loop_start.png'))
    confirm = load_png(os.path.join(golden, 'dialog_confirm.png'))
    columns, rows = 160, 60
    path, zeros = zeros_file(work, 'zeros.dat')
    env = dict(program_env(work), DISPLAY=display)
    status_file = os.path.join(work, 'status')
    script = '%s %s; echo $? > %s' % (program.binary, path, status_file)
    term = spawn(['mlterm', '--sb=false', '-w', '16', '-g', '%dx%d+0+0' % (columns, rows), '-e', 'env', '-u',
                  'DISPLAY', 'sh', '-c', script], env=env, preexec_fn=die_with_parent)
    try:
        window = mlterm_text_window(x)
        geometry = window.get_geometry()
        cell_w, spare_w = divmod(geometry.width - 2 * MLTERM_MARGIN, columns)
        cell_h, spare_h = divmod(geometry.height - 2 * MLTERM_MARGIN, rows)
        check(spare_w == 0 and spare_h == 0, 'mlterm\'s window %dx%d is no %dx%d cells' % (geometry.width,
              geometry.height, columns, rows))
        fx, fy, left, top = place(columns, rows, cell_w, cell_h, (100000, 100000))
        # Read from the root window: mlterm's own refuses GetImage (its visual's depth).
        root = x.screen().root
        origin = window.translate_coords(root, 0, 0)
        left, top = left + MLTERM_MARGIN - origin.x, top + MLTERM_MARGIN - origin.y

        def shows(wanted, areas, what):
            deadline, wrong = time.monotonic() + 20, None
            while time.monotonic() < deadline:
                picture = capture_picture(root, fx, fy, left, top)
                wrong = differences(picture, wanted, areas)
                if not wrong:
                    return
                time.sleep(0.2)
            save_picture(picture, os.path.join(work, 'capture-mlterm.png'))
            raise Failed('mlterm (%dx%d enlargement): the golden %s differs in %d pixels, first %s'
                         % (fx, fy, what, len(wrong), wrong[:3]))

        shows(start_page, WHOLE_PAGE, 'start screen')
        steps = [(['Down', 'Down', 'Right', 'Down', 'Up', 'Left', 'Up', 'Up'], start_page, WHOLE_PAGE,
                  'start screen after moves there and back'),
                 (['Tab', 'Tab', 'Tab', 'shift+Tab', 'shift+Tab', 'shift+Tab'], start_page, WHOLE_PAGE,
                  'start screen after Tab and back'),
                 (['Escape'], confirm, EXIT_BOX, 'exit box'), (['y'], None, None, None)]

        def focus():
            window.set_input_focus(X.RevertToParent, X.CurrentTime)
            x.sync()
        steps_then_save(steps, focus, shows, env, 100, term, status_file, path, zeros)
    finally:
        if term.poll() is None:
            term.kill()


def session_vt340_default_size(program, golden, display, x, work):
    """xterm -ti vt340 at its default size (80x24 cells of 6x13: sixel images of
    480x312 at most) shows the text, and says why when the run ends."""
    path, zeros = zeros_file(work, 'zeros.dat')
    env = dict(program_env(work), DISPLAY=display)
    status_file, log = os.path.join(work, 'status'), os.path.join(work, 'xterm.log')
    script = '%s %s; echo $? > %s' % (program.binary, path, status_file)
    term = spawn(['xterm', '-ti', 'vt340', '-fn', 'fixed', '-l', '-lf', log,
                  '-e', 'env', '-u', 'DISPLAY', 'sh', '-c', script], env=env, preexec_fn=die_with_parent)
    try:
        from Xlib import X
        window = xterm_window(x, term.pid)
        time.sleep(2)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        x.sync()
        subprocess.run(['xdotool', 'key', '--delay', '200', 'Escape', 'y'], env=env, timeout=20)
        wait_bounded(term, 20, 'xterm did not end after the save')
        check(open(status_file).read().strip() == '0', 'exit status ' + open(status_file).read())
        check_file(path, file_bytes(zeros))
        written = open(log, 'rb').read().decode('utf-8', 'replace')
        check('ЗНАЧЕНИЕ:' in written, 'no text screen in the log')
        check('\x1bPq' not in written and '\x1bP0;1;0q' not in written, 'a sixel image was sent')
        check('Картинка не помещается: нужно 640x350 пикселей, у терминала 480x312; показан текст' in written,
              'the reason is not told: %r' % written[-400:])
    finally:
        if term.poll() is None:
            term.kill()


SESSIONS = {
    'text_in_tmux': session_text_in_tmux,
    'text_in_short_tmux': session_text_in_short_tmux,
    'too_small_tmux': session_too_small_tmux,
    'vt340_default_size': session_vt340_default_size,
    'sixel_in_xterm': session_sixel_in_xterm,
    'terminal_killed_with_display': session_terminal_killed_with_display,
    'status_lines_kept': session_status_lines_kept,
    'sixel_in_mlterm': session_sixel_in_mlterm,
}


if __name__ == '__main__':
    sys.exit(sessions.drive(sys.argv[1:], SESSIONS, 'terminal.py VORMIX1 GOLDEN_DIR SESSION', Terminal))
