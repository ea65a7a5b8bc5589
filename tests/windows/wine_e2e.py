#!/usr/bin/python3
# vormix1.exe in its real Win32 window under Wine on a private Xvfb, driven by
# real X key events: the sessions both programs have (tests/e2e/sessions.py),
# and the Windows program's own: the rescue when the save is refused, Ctrl+C
# comes on its console, the Windows session ends or WM_QUIT comes; the
# journal after the program was ended outright, and the question at the next
# start; the box a run from a batch file shows when it did not save; with no
# file, started in a console of its own (as from Explorer), the Open dialog.
#
# Usage: wine_e2e.py WINE_SH PREFIX VORMIX1.EXE GOLDEN_DIR SESSION
#        wine_e2e.py --list              (the sessions' names, for CMake)
# Exit status 0 passed, 1 failed, 77 skipped (Wine, Xvfb or a tool missing).
import os
import signal
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
import sessions  # noqa: E402
from sessions import (EDIT, EXIT_BOX, JOURNAL, check, check_file, check_journal, console, file_bytes,  # noqa: E402
                      load_png, matches, ready_window, send_keys, start, start_editing, wait_exit, wait_picture,
                      with_values)
from xtools import program_env, run_tool, spawn  # noqa: E402


class Wine:
    """vormix1.exe under Wine, as sessions.py describes a program: scripts/wine.sh,
    the prefix, the .exe."""
    name = 'vormix1.exe'
    window_seconds, drawn_seconds = 60, 20  # a first start of the prefix included
    us_layouts = ['us']
    # A Wine started under Russian alone makes up its scan codes: it starts under US.
    ru_layout_at_start = ['us']
    system_keys = True  # Wine's window handling answers Alt+F4 and Alt+Enter itself
    primary_selection = False  # Windows has none
    tools = ('wine', 'Xvfb', 'xdotool', 'xclip', 'setxkbmap')
    session_seconds = 240  # a first start of the prefix included

    def __init__(self, wine_sh, prefix, exe):
        self.wine_sh, self.prefix, self.binary = wine_sh, prefix, exe

    def start(self, display, work, data_name, console_program=False):
        """Its console a file (work/stdout). Wine takes the keyboard layout in
        force at its start. console_program: vormix1.com instead, where a
        console is needed (Ctrl+C comes only on one: Wine turns SIGINT into
        CTRL_C_EVENT for a console program, never for the GUI vormix1.exe)."""
        # TMPDIR as the Wine of the build has it: it holds the wineserver's socket,
        # and the program's %TEMP% is the prefix's own anyway.
        env = program_env(display, os.environ.get('TMPDIR', '/tmp'))
        out = open(os.path.join(work, 'stdout'), 'wb')
        err = open(os.path.join(work, 'stderr'), 'wb')
        started = time.monotonic()
        binary = self.binary[:-len('.exe')] + '.com' if console_program else self.binary
        process = spawn(['bash', self.wine_sh, self.prefix, binary, data_name], cwd=work, env=env,
                        stdout=out, stderr=err)
        return process, started

    def after(self):
        """Waits for the prefix's Wine to end, so that the next session starts one
        of its own on its own display."""
        env = dict(os.environ, WINEPREFIX=self.prefix)
        try:
            subprocess.run(['wineserver', '-w'], env=env, timeout=20, stdin=subprocess.DEVNULL)
        except (subprocess.TimeoutExpired, OSError):
            pass


def rescued(program, work, before, values, reason=None):
    """The console names the reason (when given) and the journal beside the
    data file, which holds the values with the edits; it is removed afterwards."""
    text = console(work).decode(errors='replace')
    lines = text.split('\n')
    check(len(lines) == 3 and lines[0].startswith(' Файл не записан: data.dat (') and lines[2] == '\a',
          'console: %r' % text)
    if reason is not None:
        check(lines[0] == ' Файл не записан: data.dat (%s)' % reason, 'console: %r' % text)
    check(lines[1] == ' Значения сохранены в файле ' + JOURNAL, 'console: %r, expected the journal named' % text)
    path = os.path.join(work, JOURNAL)
    try:
        check_journal(path, with_values(before, values), before)
    finally:
        if os.path.exists(path):
            os.remove(path)


def check_ended_rescued(program, process, work, path, base, reason=None):
    """Status 255, the data file as it was, the values rescued."""
    status = wait_exit(program, process, 20)
    check(status == 255, 'exit status %d, expected 255; console: %r' % (status, console(work)))
    check(open(path, 'rb').read() == file_bytes(base), 'the data file was changed')
    rescued(program, work, base, EDIT, reason)


# A data file with the read-only attribute (Wine's for a file nobody may
# write): the save is refused, the file keeps its bytes, the values are in
# the journal beside the data file, status 255.
def session_read_only(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work)
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    send_keys(display, ['Escape', 'y'])
    check_ended_rescued(program, process, work, path, base)


# Ctrl+C on the console of vormix1.com (Wine turns SIGINT into CTRL_C_EVENT) while editing:
# the data file as it was, the values rescued, status 255.
def session_ctrl_c(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work, console_program=True)
    process.send_signal(signal.SIGINT)
    check_ended_rescued(program, process, work, path, base, 'Ctrl+C')


# The Windows session ends while editing (wineboot --end-session sends every
# window WM_QUERYENDSESSION and WM_ENDSESSION, as a log-off does): the same
# rescue, before Windows ends the process.
def session_end_session(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work)
    env = dict(os.environ, WINEPREFIX=program.prefix, WINEDEBUG='-all', DISPLAY=display)
    run_tool(['wine', 'wineboot', '--end-session'], env, timeout=30)
    check_ended_rescued(program, process, work, path, base, 'Windows session ended')


# WM_QUIT posted to the program's thread while editing (tests/windows/post_quit.cpp):
# no key can come any more, so the run ends as when the session ends, the
# values rescued, instead of waiting on.
def session_quit_message(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work)
    env = dict(os.environ, WINEPREFIX=program.prefix, WINEDEBUG='-all', DISPLAY=display)
    run_tool(['wine', os.environ['VORMIX1_POST_QUIT']], env, timeout=30)
    check_ended_rescued(program, process, work, path, base, 'Windows session ended')


# Ended outright (taskkill /F, as the Task Manager ends a program) while
# editing: the journal beside the data file keeps the edit. The next start
# says so and asks: y takes the values and the save writes them; n keeps the
# file's values and leaves the old journal aside.
def session_journal(program, golden, display, x, work):
    env = dict(os.environ, WINEPREFIX=program.prefix, WINEDEBUG='-all', DISPLAY=display)
    kept = os.path.join(work, 'data.dat.vormix1-kept.txt')
    for answer, taken in (('y', True), ('n', False)):
        process, path, base = start_editing(program, display, x, work)
        run_tool(['wine', 'taskkill', '/F', '/IM', 'vormix1.exe'], env, timeout=30)
        wait_exit(program, process, 20)
        check(open(path, 'rb').read() == file_bytes(base), 'the data file was changed')
        check_journal(os.path.join(work, JOURNAL), with_values(base, EDIT), base)
        process, _ = start(program, display, work, 'data.dat', ['us'])
        ready_window(x, program, process, work)
        send_keys(display, [answer, 'Escape', 'y'])
        status = wait_exit(program, process, 20)
        text = console(work).decode(errors='replace')
        check(status == 0, '%s: exit status %d, expected 0; console: %r' % (answer, status, text))
        found = ' Файл data.dat: прежний сеанс не записал значения; они в файле %s\n\a' % JOURNAL
        kept_notice = ' Значения прежнего сеанса оставлены в файле data.dat.vormix1-kept.txt\n'
        check(text == found + ('' if taken else kept_notice), '%s: console %r' % (answer, text))
        check_file(path, file_bytes(with_values(base, EDIT) if taken else base))
        check(not os.path.exists(os.path.join(work, JOURNAL)), '%s: the journal was left' % answer)
        check(os.path.exists(kept) != taken, '%s: the kept journal %s' % (answer, 'left' if taken else 'gone'))
        if not taken:
            check_journal(kept, with_values(base, EDIT), base)


def windows_named_vormix1(x):
    """The mapped top-level windows of vormix1 (the editor's titled FILE — vormix1,
    a message box's vormix1), with their widths."""
    from Xlib import X, error
    found = []
    for child in x.screen().root.query_tree().children:
        try:
            prop = child.get_full_property(x.intern_atom('_NET_WM_NAME'), X.AnyPropertyType)
            title = bytes(prop.value).decode('utf-8', 'replace') if prop else child.get_wm_name()
            if child.get_attributes().map_state == X.IsViewable and (title == 'vormix1' or
                                                                     title.endswith(' — vormix1')):
                found.append((child, child.get_geometry().width))
        except error.XError:
            pass
    return found


def wait_vormix1_window(x, wanted, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for window, width in windows_named_vormix1(x):
            if wanted(width):
                return window
        time.sleep(0.05)
    raise sessions.Failed('no %s within %d s' % (what, seconds))


# Started from a batch file in a console of its own (start /wait cmd /c, as a
# double click runs one, the console shared with cmd): a save refused by the
# read-only attribute shows what the program said in a message box, which
# waits until it is closed; the data file keeps its bytes, the values are in
# the journal.
def session_batch_file(program, golden, display, x, work):
    path, base = sessions.base_file(work)
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    with open(os.path.join(work, 'run.bat'), 'w') as batch:
        batch.write('@"Z:%s" data.dat\r\n' % program.binary.replace('/', '\\'))
    env = program_env(display, os.environ.get('TMPDIR', '/tmp'))
    out = open(os.path.join(work, 'stdout'), 'wb')
    err = open(os.path.join(work, 'stderr'), 'wb')
    process = spawn(['bash', program.wine_sh, program.prefix, 'start', '/wait', 'cmd', '/c', 'run.bat'], cwd=work,
                    env=env, stdout=out, stderr=err)
    window = wait_vormix1_window(x, lambda width: width >= 640, 60, 'editor window')
    sessions.focus(x, window)
    sessions.wait_picture(window, sessions.screen_drawn, 20, 'the editor screen', os.path.join(work, 'capture.png'))
    send_keys(display, ['Escape', 'y'])
    box = wait_vormix1_window(x, lambda width: width < 640, 20, 'message box after the refused save')
    check(process.poll() is None, 'the batch ended with the box still up')
    check(open(path, 'rb').read() == file_bytes(base), 'the data file was changed')
    check_journal(os.path.join(work, JOURNAL), base, base)
    sessions.focus(x, box)
    send_keys(display, ['Return'])
    wait_exit(program, process, 20)
    check(not [w for w, width in windows_named_vormix1(x)], 'a vormix1 window is left after the box was closed')


DIALOG_TITLES = {'ru': 'vormix1: файл данных'.encode(), 'en': b'vormix1: data file'}  # in the messages' language


def wait_open_dialog(x, seconds, language='ru'):
    """The Open dialog, by its title (_NET_WM_NAME, UTF-8)."""
    from Xlib import X, error
    title = x.intern_atom('_NET_WM_NAME')
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for child in x.screen().root.query_tree().children:
            try:
                name = child.get_full_property(title, X.AnyPropertyType)
                if name is not None and name.value == DIALOG_TITLES[language] and child.get_attributes().map_state == X.IsViewable:
                    return child
            except error.XError:
                pass
        time.sleep(0.05)
    raise sessions.Failed('no Open dialog within %d s' % seconds)


# No file, started in a console of its own (start /wait, as Explorer starts
# it): the Open dialog. The name typed there and Enter: that file edited and
# saved, status 0. Esc: nothing written, no window left, status 0. Under an
# English locale the dialog's title is English.
def session_open_dialog(program, golden, display, x, work):
    for answer, language in (('name', 'ru'), ('cancel', 'ru'), ('cancel', 'en')):
        env = program_env(display, os.environ.get('TMPDIR', '/tmp'))
        for name in ('LC_ALL', 'LC_MESSAGES'):
            env.pop(name, None)
        env['LANG'] = 'en_US.UTF-8' if language == 'en' else 'ru_RU.UTF-8'
        path, base = sessions.base_file(work)
        out = open(os.path.join(work, 'stdout'), 'wb')
        exe = 'Z:' + program.binary.replace('/', '\\')
        process = spawn(['bash', program.wine_sh, program.prefix, 'start', '/wait', exe], cwd=work,
                        env=env, stdout=out, stderr=open(os.path.join(work, 'stderr'), 'wb'))
        dialog = wait_open_dialog(x, 60, language)
        sessions.focus(x, dialog)
        if answer == 'name':
            run_tool(['xdotool', 'type', '--delay', '50', 'Z:' + path.replace('/', '\\')], dict(os.environ, DISPLAY=display))
            send_keys(display, ['Return'])
            window = wait_vormix1_window(x, lambda width: width >= 640, 60, 'editor window')
            sessions.focus(x, window)
            wait_picture(window, sessions.screen_drawn, 20, 'the editor screen', os.path.join(work, 'capture.png'))
            send_keys(display, ['Down'] + sessions.edit('5') + ['Escape', 'y'])
        else:
            send_keys(display, ['Escape'])
        status = wait_exit(program, process, 30)
        check(status == 0, '%s: exit status %d, expected 0; console: %r' % (answer, status, console(work)))
        check_file(path, file_bytes(with_values(base, EDIT) if answer == 'name' else base))
        check(not windows_named_vormix1(x), '%s: a vormix1 window is left' % answer)


def start_holder(program, work):
    """hold_file.exe holding work/data.dat as a spreadsheet does (no delete
    sharing) until its standard input closes; once it says so."""
    env = dict(os.environ, WINEDEBUG='-all')
    holder = spawn(['bash', program.wine_sh, program.prefix, os.environ['VORMIX1_HOLD_FILE'], 'data.dat'], cwd=work,
                   env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    said = holder.stdout.readline()
    check(said.rstrip() == b'held', 'the holder said %r' % said)
    return holder


# Another program holds the data file without delete sharing, as a
# spreadsheet keeps its file open: the save waits for it, then a box names
# the file and asks whether to write again. y once the other program has let
# go: the file written, status 0, no journal and no other file left in the
# folder. n: status 255, the file as it was, the values in the journal, the
# reason on the console. Ctrl+C while the box waits: the same, as while editing.
def session_held_file(program, golden, display, x, work):
    box = matches(load_png(os.path.join(golden, 'dialog_held.png')), EXIT_BOX)
    for answer in ('y', 'n', 'ctrl_c'):
        process, path, base = start_editing(program, display, x, work, console_program=answer == 'ctrl_c')
        window = wait_vormix1_window(x, lambda width: width >= 640, 10, 'editor window')
        holder = start_holder(program, work)
        try:
            send_keys(display, ['Escape', 'y'])
            wait_picture(window, box, 30, 'the box for the held file', os.path.join(work, 'capture.png'))
            check(process.poll() is None, 'the program ended with the box up')
            if answer == 'y':
                holder.stdin.close()
                check(holder.wait(20) == 0, 'the holder failed')
            if answer == 'ctrl_c':
                process.send_signal(signal.SIGINT)
            else:
                send_keys(display, [answer])
            status = wait_exit(program, process, 30)
        finally:
            if holder.poll() is None:
                holder.stdin.close()
                holder.wait(20)
        if answer == 'y':
            check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
            check_file(path, file_bytes(with_values(base, EDIT)))
            left = sorted(n for n in os.listdir(work) if n.startswith('data.dat') and n != 'data.dat')
            check(not left, 'left in the folder: %s' % left)
        else:
            check_ended_rescued(program, process, work, path, base, 'Ctrl+C' if answer == 'ctrl_c' else None)


def explorer_start(program, display, work, binary, data_name):
    """binary started on data_name as Explorer starts it (explorer_start.exe);
    its standard output says "shown" once the window is up."""
    sessions.set_layout(display, ['us'])
    env = program_env(display, os.environ.get('TMPDIR', '/tmp'))
    process = spawn(['bash', program.wine_sh, program.prefix, os.environ['VORMIX1_EXPLORER_START'], binary, data_name],
                    cwd=work, env=env, stdout=subprocess.PIPE, stderr=open(os.path.join(work, 'stderr'), 'wb'))
    return process


def console_windows(x):
    """The names of the mapped top-level windows that are a console of a
    vormix1 program (a console window is titled with the program's path)."""
    from Xlib import X, error
    found = []
    for child in x.screen().root.query_tree().children:
        try:
            name = child.get_wm_name() or ''
            if child.get_attributes().map_state == X.IsViewable and name.lower().endswith(('vormix1.exe', 'vormix1.com')):
                found.append(name)
        except error.XError:
            pass
    return found


def root_position(x, window):
    at = window.translate_coords(x.screen().root, 0, 0)
    return -at.x, -at.y


# Started as Explorer starts a program (a double click, "Open with"):
# vormix1.exe opens no console window, and edits and saves the file;
# vormix1.com, the console program, opens one (so the check can tell), which
# takes the keys: it is ended by taskkill.
def session_explorer_start(program, golden, display, x, work):
    com = program.binary[:-len('.exe')] + '.com'
    for binary, consoles in ((program.binary, 0), (com, 1)):
        name = os.path.basename(binary)
        path, base = sessions.base_file(work)
        process = explorer_start(program, display, work, binary, 'data.dat')
        said = process.stdout.readline().strip()
        check(said == b'shown', '%s from Explorer showed no window: %r' % (name, said))
        window = wait_vormix1_window(x, lambda width: width >= 640, 60, 'editor window')
        time.sleep(1)  # a console window comes before the editor's
        shown = console_windows(x)
        check(len(shown) == consoles, '%s from Explorer: console windows %s' % (name, shown))
        if consoles:
            env = dict(os.environ, WINEPREFIX=program.prefix, WINEDEBUG='-all', DISPLAY=display)
            run_tool(['wine', 'taskkill', '/F', '/IM', name], env, timeout=30)
            wait_exit(program, process, 30)
            continue
        sessions.focus(x, window)
        wait_picture(window, sessions.screen_drawn, 20, 'the editor screen', os.path.join(work, 'capture.png'))
        send_keys(display, ['Escape', 'y'])
        status = wait_exit(program, process, 30)
        check(status == 0, '%s from Explorer: exit status %d' % (name, status))
        check_file(path, file_bytes(base))


# A second editor on the file another one edits, started from Explorer: its
# window stands stepped down and right of the first, not over it, and the
# notice that no console shows is in a box over it, until closed.
def session_second_editor(program, golden, display, x, work):
    first, path, base = start_editing(program, display, x, work)
    first_window = wait_vormix1_window(x, lambda width: width >= 640, 10, 'editor window')
    second = explorer_start(program, display, work, program.binary, 'data.dat')
    box = wait_vormix1_window(x, lambda width: width < 640, 30, 'the box of the notice')
    check(not console_windows(x), 'the second editor has a console window')
    windows = [w for w, width in windows_named_vormix1(x) if width >= 640]
    check(len(windows) == 2, '%d editor windows' % len(windows))
    positions = sorted(root_position(x, w) for w in windows)
    dx, dy = positions[1][0] - positions[0][0], positions[1][1] - positions[0][1]
    check(dx == dy and dx > 0, 'the second window stands at %+d%+d from the first' % (dx, dy))
    box_text = subprocess.run(['xdotool', 'getwindowname', str(box.id)], env=dict(os.environ, DISPLAY=display),
                              capture_output=True).stdout
    check(b'vormix1' in box_text, 'the box is titled %r' % box_text)
    sessions.focus(x, box)
    send_keys(display, ['Return'])
    second_window = [w for w in windows if w.id != first_window.id]
    check(len(second_window) == 1, 'the second window is not told from the first')
    sessions.focus(x, second_window[0])
    send_keys(display, ['Escape', 'y'])
    check(wait_exit(program, second, 30) == 0, 'the second editor failed')
    sessions.focus(x, first_window)
    send_keys(display, ['Escape', 'y'])
    check(wait_exit(program, first, 30) == 0, 'the first editor failed')
    check_file(path, file_bytes(with_values(base, EDIT)))


def session_set_while_editing(program, golden, display, x, work):
    """A --set while the editor has data.dat open would be undone by its save:
    refused, status 3, the file as it was; with --wait it sets once the editor
    has saved and let go."""
    process, path, base = start_editing(program, display, x, work)
    env = program_env(display, os.environ.get('TMPDIR', '/tmp'))

    def script(args):
        return subprocess.Popen(['bash', program.wine_sh, program.prefix, program.binary] + args, cwd=work, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    refused = script(['--set', '1.1=250', 'data.dat'])
    _, err = refused.communicate(timeout=120)
    check(refused.returncode == 3 and 'открыт в редакторе' in err.decode(errors='replace'),
          'the set beside the editor: status %d, %r' % (refused.returncode, err))
    check_file(path, file_bytes(base))
    waiting = script(['--wait', '--set', '1.1=250', 'data.dat'])
    time.sleep(2)
    check(waiting.poll() is None, '--wait went on while the editor had the file')
    send_keys(display, ['Escape', 'y'])
    check(wait_exit(program, process, 30) == 0, 'the editor did not save')
    _, err = waiting.communicate(timeout=120)
    check(waiting.returncode == 0, 'the waiting set: status %d, %r' % (waiting.returncode, err))
    check_file(path, file_bytes(with_values(base, {**EDIT, (0, 0): '250'})))


SESSIONS = dict(sessions.SESSIONS, **{
    'set_while_editing': session_set_while_editing,
    'read_only': session_read_only,
    'ctrl_c': session_ctrl_c,
    'end_session': session_end_session,
    'quit_message': session_quit_message,
    'journal': session_journal,
    'batch_file': session_batch_file,
    'held_file': session_held_file,
    'open_dialog': session_open_dialog,
    'explorer_start': session_explorer_start,
    'second_editor': session_second_editor,
})


if __name__ == '__main__':
    sys.exit(sessions.drive(sys.argv[1:], SESSIONS, 'wine_e2e.py WINE_SH PREFIX VORMIX1.EXE GOLDEN_DIR SESSION', Wine))
