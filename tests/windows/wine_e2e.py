#!/usr/bin/python3
# vormix1.exe in its real Win32 window under Wine on a private Xvfb, driven by
# real X key events: the start screen's pixels, the keys of the US and the
# Russian layout, a burst of keys, the close button, the saved bytes, and the
# rescue when the save is refused, Ctrl+C comes on its console or the Windows
# session ends; the journal after the program was ended outright, and the
# question at the next start.
#
# Usage: wine_e2e.py WINE_SH PREFIX VORMIX1.EXE GOLDEN_DIR SESSION
# Exit status 0 passed, 1 failed, 77 skipped (Wine, Xvfb or a tool missing).
import os
import signal
import stat
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
import e2e  # noqa: E402
from xtools import run_session, run_tool, skip_unless_tools, spawn, wait_bounded  # noqa: E402

SCREEN = '1600x1200x24'  # the window opens at 1280x960 on it, as on Linux
check = e2e.check


class Program:
    """What a session runs: scripts/wine.sh, the prefix, the .exe."""
    def __init__(self, wine_sh, prefix, exe):
        self.wine_sh, self.prefix, self.exe = wine_sh, prefix, exe


def start(program, display, work, data_name):
    """vormix1.exe under Wine on the display, in work, its console a file
    (work/stdout). Wine takes the keyboard layout in force at its start."""
    # TMPDIR as the Wine of the build has it: it holds the wineserver's socket,
    # and the program's %TEMP% is the prefix's own anyway.
    env = e2e.program_env(display, os.environ.get('TMPDIR', '/tmp'))
    out = open(os.path.join(work, 'stdout'), 'wb')
    err = open(os.path.join(work, 'stderr'), 'wb')
    return spawn(['bash', program.wine_sh, program.prefix, program.exe, data_name], cwd=work, env=env,
                 stdout=out, stderr=err)


def ready_window(x, process, work):
    window = e2e.wait_window(x, process, 60)
    e2e.focus(x, window)
    e2e.wait_picture(window, e2e.screen_drawn, 20, 'the editor screen', os.path.join(work, 'capture.png'))
    return window


def set_layout(display, layout):
    run_tool(['setxkbmap', '-display', display] + layout, os.environ)


def rescued(program, work, before, values, reason=None):
    """The console names the reason (when given) and the journal beside the
    data file, which holds the values with the edits; it is removed afterwards."""
    text = e2e.console(work).decode(errors='replace')
    lines = text.split('\n')
    check(len(lines) == 3 and lines[0].startswith(' Файл не записан: data.dat (') and lines[2] == '\a',
          'console: %r' % text)
    if reason is not None:
        check(lines[0] == ' Файл не записан: data.dat (%s)' % reason, 'console: %r' % text)
    prefix = ' Значения сохранены в файле '
    check(lines[1].startswith(prefix), 'console: %r' % text)
    named = lines[1][len(prefix):]
    check(named == e2e.JOURNAL, 'console: %r, expected the journal beside data.dat' % text)
    path = os.path.join(work, named)
    try:
        e2e.check_file(path, e2e.journal_bytes(e2e.with_values(before, values)))
    finally:
        if os.path.exists(path):
            os.remove(path)


# ---- Sessions -----------------------------------------------------------------------------

# The start screen from the X server matches the golden page of the first key
# wait: at the first size, resized wider and taller than 4:3, full screen by
# Alt+Enter and back.
def session_start_screen(program, golden, display, x, work):
    path = os.path.join(work, 'zeros.dat')
    open(path, 'wb').write(e2e.file_bytes([['0'] * n for n in e2e.COUNTS]))
    set_layout(display, ['us'])
    process = start(program, display, work, 'zeros.dat')
    window = e2e.wait_window(x, process, 60)
    size = window.get_geometry()
    check((size.width, size.height) == (1280, 960), 'first size %dx%d, expected 1280x960' % (size.width, size.height))
    start_page = e2e.matches(e2e.load_png(os.path.join(golden, 'loop_start.png')))
    e2e.wait_picture(window, start_page, 20, 'the golden start screen', os.path.join(work, 'capture.png'))
    for w, h in e2e.RESIZES:
        window.configure(x=0, y=0, width=w, height=h)  # no window manager: taken as asked
        x.sync()
        e2e.wait_picture(window, start_page, 10, 'the golden start screen at %dx%d' % (w, h),
                         os.path.join(work, 'capture-%dx%d.png' % (w, h)))
    e2e.focus(x, window)
    for wanted in ((1600, 1200), e2e.RESIZES[-1]):  # Alt+Enter: the whole screen, and back
        e2e.send_keys(display, ['alt+Return'])
        wait_size(window, wanted)
        e2e.wait_picture(window, start_page, 10, 'the golden start screen at %dx%d' % wanted,
                         os.path.join(work, 'capture-%dx%d.png' % wanted))
    e2e.send_keys(display, ['Escape', 'y'])
    status = wait_bounded(process, 20)
    check(status == 0, 'exit status %d, expected 0' % status)
    check(e2e.console(work) == b'', 'console: %r' % e2e.console(work))


def wait_size(window, wanted):
    deadline = time.monotonic() + 10
    while True:
        size = window.get_geometry()
        if (size.width, size.height) == wanted:
            return
        check(time.monotonic() < deadline, 'the window is %dx%d, not %dx%d' % (size.width, size.height, *wanted))
        time.sleep(0.05)


# Fifty values typed in one burst (one xdotool call, no delay between keys,
# the exit and its answer included): every saved value exactly as typed.
def session_key_burst(program, golden, display, x, work):
    path, base = e2e.base_file(work)
    set_layout(display, ['us'])
    process = start(program, display, work, 'data.dat')
    ready_window(x, process, work)
    keys, values = [], {}
    for row in range(50):
        text = '%d' % (7000001 + 1013 * row)
        keys += e2e.edit(text) + ['Down']
        values[(0, row)] = text
    run_tool(['xdotool', 'key', '--delay', '0'] + keys + ['Escape', 'y'], dict(os.environ, DISPLAY=display))
    status = wait_bounded(process, 60)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, e2e.console(work)))
    e2e.check_file(path, e2e.file_bytes(e2e.with_values(base, values)))


# Every navigation key, the edit box and the exit box in the US layout; the
# saved file has each value on its line.
def session_us_layout(program, golden, display, x, work):
    path, base = e2e.base_file(work)
    set_layout(display, ['us'])
    process = start(program, display, work, 'data.dat')
    window = ready_window(x, process, work)
    saved = {}
    for keys, text, place, written in e2e.US_STEPS:
        edit = e2e.edit(text) if text else ['Return'] + e2e.typed('999') + ['Escape']
        e2e.press(display, window, keys + edit, golden, work)
        if written:
            saved[place] = written
    e2e.press(display, window, ['Escape', e2e.BOX_UP, 'y'], golden, work)
    status = wait_bounded(process, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, e2e.console(work)))
    e2e.check_file(path, e2e.file_bytes(e2e.with_values(base, saved)))
    check(not os.path.exists(path + '.bak'), 'a complete file got a .bak')


# The Russian layout, switched to after Wine started under US (a Wine started
# under Russian alone makes up its scan codes): Cyrillic е as the exponent, Н
# answers no, д yes.
def session_ru_layout(program, golden, display, x, work):
    path, base = e2e.base_file(work)
    set_layout(display, ['us'])
    process = start(program, display, work, 'data.dat')
    window = ready_window(x, process, work)
    set_layout(display, ['ru'])
    saved = {}
    for keys, place, written in e2e.RU_STEPS:
        e2e.press(display, window, keys, golden, work)
        if written:
            saved[place] = written
    e2e.press(display, window, ['Escape', e2e.BOX_UP, 'Cyrillic_de'], golden, work)
    status = wait_bounded(process, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, e2e.console(work)))
    e2e.check_file(path, e2e.file_bytes(e2e.with_values(base, saved)))


# Alt+F4 and the close button bring the exit box up as Esc does: n goes on
# editing, y then saves the edit.
def session_close_button(program, golden, display, x, work):
    path = os.path.join(work, 'data.dat')
    zeros = [['0'] * n for n in e2e.COUNTS]
    open(path, 'wb').write(e2e.file_bytes(zeros))
    set_layout(display, ['us'])
    process = start(program, display, work, 'data.dat')
    window = ready_window(x, process, work)
    e2e.send_keys(display, e2e.edit('5'))
    confirm = e2e.load_png(os.path.join(golden, 'dialog_confirm.png'))
    box = e2e.matches(confirm, [(88, 105, 607, 166)])

    def box_gone(picture):
        return True if e2e.differences(picture, confirm, e2e.EXIT_BOX) else 'the exit box is still up'
    e2e.send_keys(display, ['alt+F4'])
    e2e.wait_picture(window, box, 10, 'the exit box after Alt+F4', os.path.join(work, 'capture.png'))
    e2e.send_keys(display, ['n'])
    e2e.wait_picture(window, box_gone, 10, 'the editor after n', os.path.join(work, 'capture.png'))
    e2e.close_window(x, window)
    e2e.wait_picture(window, box, 10, 'the exit box', os.path.join(work, 'capture.png'))
    e2e.send_keys(display, ['y'])
    status = wait_bounded(process, 20)
    check(status == 0, 'exit status %d, expected 0' % status)
    e2e.check_file(path, e2e.file_bytes(e2e.with_values(zeros, {(0, 0): '5'})))


def start_editing(program, display, x, work):
    """The program on a complete file, the second value edited to 5 and shown."""
    path, base = e2e.base_file(work)
    set_layout(display, ['us'])
    process = start(program, display, work, 'data.dat')
    window = ready_window(x, process, work)
    before, _, _ = e2e.capture(window)
    e2e.send_keys(display, ['Down'] + e2e.edit('5'))

    def edit_shown(picture):
        if not e2e.differences(picture, before, [(210, 326, 540, 333)]):
            return 'the value bar still shows the old value'
        return True if picture[640 * 175 + 125] != e2e.GREY else 'the edit box is still up'
    e2e.wait_picture(window, edit_shown, 10, 'the edited value', os.path.join(work, 'capture.png'))
    return process, path, base


# A data file with the read-only attribute (Wine's for a file nobody may
# write): the save is refused, the file keeps its bytes, the values are in
# the journal beside the data file, status 255.
def session_read_only(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work)
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    e2e.send_keys(display, ['Escape', 'y'])
    status = wait_bounded(process, 20)
    check(status == 255, 'exit status %d, expected 255; console: %r' % (status, e2e.console(work)))
    check(open(path, 'rb').read() == e2e.file_bytes(base), 'the data file was changed')
    rescued(program, work, base, e2e.EDIT)


# Ctrl+C on its console (Wine turns SIGINT into CTRL_C_EVENT) while editing:
# the data file as it was, the values rescued, status 255.
def session_ctrl_c(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work)
    process.send_signal(signal.SIGINT)
    status = wait_bounded(process, 20)
    check(status == 255, 'exit status %d, expected 255; console: %r' % (status, e2e.console(work)))
    check(open(path, 'rb').read() == e2e.file_bytes(base), 'the data file was changed')
    rescued(program, work, base, e2e.EDIT, 'Ctrl+C')


# The Windows session ends while editing (wineboot --end-session sends every
# window WM_QUERYENDSESSION and WM_ENDSESSION, as a log-off does): the same
# rescue, before Windows ends the process.
def session_end_session(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work)
    env = dict(os.environ, WINEPREFIX=program.prefix, WINEDEBUG='-all', DISPLAY=display)
    run_tool(['wine', 'wineboot', '--end-session'], env, timeout=30)
    status = wait_bounded(process, 20)
    check(status == 255, 'exit status %d, expected 255; console: %r' % (status, e2e.console(work)))
    check(open(path, 'rb').read() == e2e.file_bytes(base), 'the data file was changed')
    rescued(program, work, base, e2e.EDIT, 'Windows session ended')


# Ended outright (taskkill /F, as the Task Manager ends a program) while
# editing: the journal beside the data file keeps the edit. The next start
# says so and asks: y takes the values and the save writes them; n keeps the
# file's values and leaves the old journal aside.
def session_journal(program, golden, display, x, work):
    env = dict(os.environ, WINEPREFIX=program.prefix, WINEDEBUG='-all', DISPLAY=display)
    kept = os.path.join(work, 'data.dat.vormix1-kept.txt')
    for answer, taken in (('y', True), ('n', False)):
        if os.path.exists(kept):
            os.remove(kept)
        process, path, base = start_editing(program, display, x, work)
        run_tool(['wine', 'taskkill', '/F', '/IM', 'vormix1.exe'], env, timeout=30)
        wait_bounded(process, 20)
        check(open(path, 'rb').read() == e2e.file_bytes(base), 'the data file was changed')
        edited = e2e.journal_bytes(e2e.with_values(base, e2e.EDIT))
        e2e.check_file(os.path.join(work, e2e.JOURNAL), edited)
        process = start(program, display, work, 'data.dat')
        ready_window(x, process, work)
        e2e.send_keys(display, [answer, 'Escape', 'y'])
        status = wait_bounded(process, 20)
        text = e2e.console(work).decode(errors='replace')
        check(status == 0, '%s: exit status %d, expected 0; console: %r' % (answer, status, text))
        found = ' Файл data.dat: прежний сеанс не записал значения; они в файле data.dat.vormix1-kept.txt\n\a'
        kept_notice = ' Значения прежнего сеанса оставлены в файле data.dat.vormix1-kept.txt\n'
        check(text == found + ('' if taken else kept_notice), '%s: console %r' % (answer, text))
        e2e.check_file(path, e2e.file_bytes(e2e.with_values(base, e2e.EDIT) if taken else base))
        check(not os.path.exists(os.path.join(work, e2e.JOURNAL)), '%s: the journal was left' % answer)
        check(os.path.exists(kept) != taken, '%s: the kept journal %s' % (answer, 'left' if taken else 'gone'))
        if not taken:
            e2e.check_file(kept, edited)


SESSIONS = {
    'start_screen': session_start_screen,
    'us_layout': session_us_layout,
    'ru_layout': session_ru_layout,
    'close_button': session_close_button,
    'key_burst': session_key_burst,
    'read_only': session_read_only,
    'ctrl_c': session_ctrl_c,
    'end_session': session_end_session,
    'journal': session_journal,
}


def main():
    if len(sys.argv) != 6 or sys.argv[5] not in SESSIONS:
        print('usage: wine_e2e.py WINE_SH PREFIX VORMIX1.EXE GOLDEN_DIR SESSION; sessions: ' + ' '.join(SESSIONS))
        return 2
    program = Program(*(os.path.abspath(a) for a in sys.argv[1:4]))
    golden, session = os.path.abspath(sys.argv[4]), sys.argv[5]
    skip_unless_tools(('wine', 'Xvfb', 'xdotool', 'setxkbmap'))
    return run_session(session, lambda display, x, work: SESSIONS[session](program, golden, display, x, work),
                       'vormix1.exe', 240, SCREEN,  # the whole session, a first start of the prefix included
                       after=lambda: end_wineserver(program))


def end_wineserver(program):
    """Waits for the prefix's Wine to end, so that the next session starts one
    of its own on its own display."""
    import subprocess
    env = dict(os.environ, WINEPREFIX=program.prefix)
    try:
        subprocess.run(['wineserver', '-w'], env=env, timeout=20, stdin=subprocess.DEVNULL)
    except (subprocess.TimeoutExpired, OSError):
        pass


if __name__ == '__main__':
    sys.exit(main())
