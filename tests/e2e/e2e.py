#!/usr/bin/python3
# The real vormix1 in a real window on a private Xvfb, driven by real X key
# events (xdotool key, by keysym): the sessions both programs have
# (sessions.py) and the Linux program's own, checked by the saved file's
# bytes, the exit status, the console text and screenshots.
#
# Usage: e2e.py VORMIX1 GOLDEN_DIR SESSION     (SESSION: see SESSIONS below)
#        e2e.py --list                         (the sessions' names, for CMake)
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
import os
import shutil
import signal
import subprocess
import sys
import time

import sessions
from sessions import (COUNTS, EDIT, JOURNAL, base_file, capture, check, check_file, check_journal, console, edit, editor_of,
                      file_bytes, focus, journal_bytes, load_png, matches, ready_window, save_picture, screen_drawn, send_keys, start,
                      start_editing, traced_program, wait_exit, wait_picture, with_values, zeros_file)
from xtools import (SKIPPED, Failed, children, die_with_parent, find_window, listen_as_display, program_env, run_tool,
                    spawn, wait_window)


NOBODY = 65534  # Debian's unprivileged user and group


class Linux:
    """The Linux binary, as sessions.py describes a program."""
    name = 'vormix1'
    window_seconds, drawn_seconds = 20, 10
    us_layouts = ['-layout', 'us,ru']  # both groups, the US one in force
    ru_layout_at_start = ['ru']
    system_keys = False  # without a window manager nothing acts on SDL's full screen or Alt+F4
    primary_selection = True  # the middle button pastes X11's primary selection
    tools = ('Xvfb', 'xdotool', 'xclip', 'setxkbmap')
    session_seconds = 150  # whatever it waits for
    after = None

    def __init__(self, binary):
        self.binary = binary

    def start(self, display, work, data_name, program_display=None, prefix=(), output='file', file_size_limit=None,
              unprivileged=False):
        """program_display: the DISPLAY the program gets (else display); prefix: a
        command it runs under (strace); output: 'file' (work/stdout), 'closed pipe'
        (a pipe nobody reads) or 'closed' (no standard output at all);
        file_size_limit: RLIMIT_FSIZE in bytes; unprivileged: run by root, the
        program runs as nobody, so that a folder's permissions hold for it.
        Rescue files go to work/tmp."""
        env = program_env(program_display or display, os.path.join(work, 'tmp'))
        os.makedirs(env['TMPDIR'], exist_ok=True)
        drop = unprivileged and os.geteuid() == 0
        if drop:
            os.makedirs(env['XDG_STATE_HOME'], exist_ok=True)
            os.chmod(work, 0o755)
            for folder in (env['TMPDIR'], env['XDG_STATE_HOME']):
                os.chmod(folder, 0o777)
        binary = self.binary
        if drop:  # the build folder may lie where nobody cannot reach (a checkout in a 0700 folder)
            binary = os.path.join(work, 'vormix1')
            shutil.copy(self.binary, binary)
            os.chmod(binary, 0o755)
            editor = editor_of(self.binary)
            if editor is not None:  # the editor the command becomes, beside it
                os.chmod(shutil.copy(editor, os.path.join(work, 'vormix1-editor')), 0o755)
            # and so may a sanitizer's suppressions, which it then refuses to start without
            options = env.get('LSAN_OPTIONS', '').split(':')
            for k, option in enumerate(options):
                if option.startswith('suppressions='):
                    options[k] = 'suppressions=' + shutil.copy(option[len('suppressions='):], work)
                    os.chmod(options[k][len('suppressions='):], 0o644)
            if env.get('LSAN_OPTIONS'):
                env['LSAN_OPTIONS'] = ':'.join(options)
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
            if drop:
                os.setgroups([])
                os.setresgid(NOBODY, NOBODY, NOBODY)
                os.setresuid(NOBODY, NOBODY, NOBODY)
            if file_size_limit is not None:
                import resource
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        started = time.monotonic()
        process = spawn(list(prefix) + [binary, data_name], cwd=work, env=env, stdout=out, stderr=err,
                        preexec_fn=before_exec)
        if output == 'closed pipe':
            os.close(out)
        return process, started


# A file that does not exist: the notice at once, the window only after two
# seconds, and 167 lines of zeros at the end.
def session_new_file(program, golden, display, x, work):
    process, started = start(program, display, work, 'new.dat', ['us'])
    notice = ' Новый файл: new.dat\n\a\a'.encode()
    deadline = time.monotonic() + 10
    while console(work) != notice:
        check(time.monotonic() < deadline, 'console shows %r, expected %r' % (console(work), notice))
        check(find_window(x, process.pid) is None, 'the window opened before the notice')
        time.sleep(0.02)
    window = wait_window(x, process, 20)
    waited = time.monotonic() - started
    check(waited >= 1.95, 'the window appeared %.2f s after the start; the notice must stay 2 s' % waited)
    focus(x, window)
    wait_picture(window, screen_drawn, 10, 'the editor screen', os.path.join(work, 'capture.png'))
    send_keys(display, ['Escape', 'y'])
    status = wait_exit(program, process, 20)
    check(status == 0, 'exit status %d, expected 0' % status)
    check_file(os.path.join(work, 'new.dat'), file_bytes([['0'] * n for n in COUNTS]))
    check(console(work) == notice, 'console text after the notice: %r' % console(work))

# ---- The box of a run that did not save ---------------------------------------------------
# No terminal keeps the program's console here (its output goes to a file), so a
# run that did not save shows the console's text in a box at its end.

def find_box(x):
    """The mapped message box (a top-level dialog window), or None."""
    from Xlib import X, error
    kind, dialog = x.intern_atom('_NET_WM_WINDOW_TYPE'), x.intern_atom('_NET_WM_WINDOW_TYPE_DIALOG')
    for child in x.screen().root.query_tree().children:
        try:
            prop = child.get_full_property(kind, X.AnyPropertyType)
            if prop is not None and dialog in prop.value and child.get_attributes().map_state == X.IsViewable:
                return child
        except error.XError:
            continue
    return None


def drawn_lines(box):
    """The bands of rows with something drawn on the box's background, top to
    bottom, each as (first row, last row, first column, last column)."""
    from Xlib import X
    geometry = box.get_geometry()
    w, h = geometry.width, geometry.height
    data = box.get_image(0, 0, w, h, X.ZPixmap, 0xFFFFFFFF).data
    background = data[0:3]
    rows = [[x for x in range(w) if data[4 * (y * w + x):4 * (y * w + x) + 3] != background] for y in range(h)]
    bands = []
    for y, drawn in enumerate(rows):
        if not drawn:
            continue
        if bands and bands[-1][1] == y - 1:
            first, _, left, right = bands[-1]
            bands[-1] = (first, y, min(left, drawn[0]), max(right, drawn[-1]))
        else:
            bands.append((y, y, drawn[0], drawn[-1]))
    return bands


def wait_box(x, text=None):
    """Waits for the box, checks its title and, given the console's text, that
    it shows each of its lines (a band of drawn rows for each above the button,
    each as wide as its characters make it): the box."""
    deadline = time.monotonic() + 10
    box = find_box(x)
    while box is None:
        check(time.monotonic() < deadline, 'no message box within 10 s')
        time.sleep(0.05)
        box = find_box(x)
    time.sleep(0.3)  # drawn
    from Xlib import X
    title = box.get_full_property(x.intern_atom('_NET_WM_NAME'), X.AnyPropertyType)
    check(title is not None and title.value == b'vormix1', 'the box\'s title: %r' % (title and title.value))
    if text is not None:
        lines = [line.strip() for line in text.replace('\a', '').strip('\n').split('\n')]
        bands = drawn_lines(box)[:-1]  # the last is the button
        check(len(bands) == len(lines), 'the box shows %d lines, the console has %d: %r' % (len(bands), len(lines), lines))
        widths = [(right - left + 1) / len(line) for (_, _, left, right), line in zip(bands, lines)]
        check(max(widths) < 1.15 * min(widths), 'the box\'s lines are not the console\'s: widths per character %r'
              % widths)
    return box


def press_return(display, box):
    """The box closed as a user would."""
    run_tool(['xdotool', 'key', '--window', str(box.id), 'Return'], dict(os.environ, DISPLAY=display))


def close_box(x, display, text=None):
    press_return(display, wait_box(x, text))


# ---- Runs that end without the save ------------------------------------------------------

def rescue_files(work):
    folder = os.path.join(work, 'tmp')
    return [os.path.join(folder, name) for name in sorted(os.listdir(folder))]


def check_rescued(work, path, before, values, reason, printed=True):
    """The data file as it was; its journal beside it holds the values with the
    edits, nothing is in $TMPDIR; the console names the reason and the journal
    (printed=False: the console went nowhere)."""
    check(open(path, 'rb').read() == file_bytes(before), 'the data file was changed')
    check(rescue_files(work) == [], 'files in $TMPDIR: %r, expected none' % rescue_files(work))
    check_journal(os.path.join(work, JOURNAL), with_values(before, values), before)
    if not printed:
        return
    text = console(work).decode(errors='replace')
    wanted = rescued_text(reason)
    check(text == wanted, 'console: %r, expected %r' % (text, wanted))


def rescued_text(reason):
    """The console of a run that kept its values in the journal beside the file."""
    return ' Файл не записан: data.dat (%s)\n Значения сохранены в файле %s\n\a' % (reason, JOURNAL)


LOST_DISPLAY = 'соединение с дисплеем потеряно'


# SIGTERM while editing: the data file stays as it was, the values (with the
# edit) are in the rescue file the console names, status 255; the box that
# says so ends the run when it is closed, or at once on a second SIGTERM.
def session_sigterm(program, golden, display, x, work):
    for second_signal in (False, True):
        process, path, base = start_editing(program, display, x, work)
        process.send_signal(signal.SIGTERM)
        box = wait_box(x, rescued_text('Terminated'))
        if second_signal:
            process.send_signal(signal.SIGTERM)
            status = ended_within(process, 1, 'a second SIGTERM did not end the run under its box within 1 s')
        else:
            press_return(display, box)
            status = wait_exit(program, process, 10)
        check(status == 255, 'second signal %s: exit status %d, expected 255' % (second_signal, status))
        check_rescued(work, path, base, EDIT, 'Terminated')


# The X server ends while editing: as a signal, with the lost display as reason.
def session_display_killed(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work)
    children[0].kill()
    status = wait_exit(program, process, 10)
    check(status == 255, 'exit status %d, expected 255' % status)
    check_rescued(work, path, base, EDIT, LOST_DISPLAY)


# Another client destroys the window while editing: the program's requests for
# it are refused from then on, which must not end the run in X's own error
# handler (status 1, edits lost); a SIGTERM still rescues the values.
def session_window_destroyed(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work)
    window = find_window(x, process.pid)
    check(window is not None, 'the window was not found')
    window.destroy()
    x.sync()
    send_keys(display, ['Down', 'Up'])     # presents to a window that is gone
    time.sleep(0.5)
    check(process.poll() is None, 'the run ended (status %s) when its window was destroyed' % process.poll())
    process.send_signal(signal.SIGTERM)
    close_box(x, display, rescued_text('Terminated'))
    status = wait_exit(program, process, 10)
    check(status == 255, 'exit status %d, expected 255' % status)
    check_rescued(work, path, base, EDIT, 'Terminated')


FORWARDER = r"""
import os, select, signal, socket, sys
listener = socket.socket(fileno=int(sys.argv[1]))
target = ('127.0.0.1', int(sys.argv[2]))
turned_away = int(sys.argv[3])
links = {}
clients = set()  # the ends toward the program
stalled = []     # SIGUSR1: nothing more from the program reaches the server
dropped = []     # SIGUSR2: every link is cut
signal.signal(signal.SIGUSR1, lambda *_: stalled.append(1))
signal.signal(signal.SIGUSR2, lambda *_: dropped.append(1))
while True:
    if dropped:
        for end in list(links):
            end.close()
        links.clear()
        dropped.clear()
    wanted = [end for end in links if not (stalled and end in clients)]
    ready = select.select([listener] + wanted, [], [], 0.02)[0]
    for end in ready:
        if end is listener:
            a = listener.accept()[0]
            if turned_away > 0:
                turned_away -= 1
                a.close()
                continue
            b = socket.create_connection(target)
            links[a], links[b] = b, a
            clients.add(a)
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
def session_link_dropped(program, golden, display, x, work):
    relay, remote = start_forwarder(display)
    process, path, base = start_editing(program, display, x, work, program_display=remote)
    relay.kill()
    status = wait_exit(program, process, 10)
    check(status == 255, 'exit status %d, expected 255' % status)
    check_rescued(work, path, base, EDIT, LOST_DISPLAY)


def ended_within(process, seconds, what):
    """The process's status once it ends; a failure saying what when it has not
    within seconds."""
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        raise Failed(what)


# The link stalls (the relay stopped: nothing passes, nothing closes) and the
# session sends SIGTERM: the rescue must not wait for the display.
def session_link_stalled(program, golden, display, x, work):
    relay, remote = start_forwarder(display)
    process, path, base = start_editing(program, display, x, work, program_display=remote)
    relay.send_signal(signal.SIGSTOP)
    try:
        process.send_signal(signal.SIGTERM)
        status = ended_within(process, 3, 'no end within 3 s of SIGTERM while the link stalled')
    finally:
        relay.send_signal(signal.SIGCONT)
    check(status == 255, 'exit status %d, expected 255' % status)
    check_rescued(work, path, base, EDIT, 'Terminated')


# The link stalls just after the answer yes (the program's requests no longer
# reach the server, which still sends its events): the file is saved within
# a second all the same, and SIGTERM then ends the run at once with the
# save's status. The link then drops while the window closes: the file is
# saved, the run ends with the save's status, nothing is rescued.
def session_stall_after_yes(program, golden, display, x, work):
    for drop in (False, True):
        relay, remote = start_forwarder(display)
        process, path, base = start_editing(program, display, x, work, program_display=remote)
        send_keys(display, ['Escape'])
        time.sleep(0.5)  # the exit box drawn: all the program sends has gone
        relay.send_signal(signal.SIGUSR1)
        send_keys(display, ['y'])
        answered = time.monotonic()
        while open(path, 'rb').read() != file_bytes(with_values(base, EDIT)):
            check(time.monotonic() - answered < 1, 'drop %s: the file was not saved within 1 s of the yes' % drop)
            time.sleep(0.01)
        if drop:
            relay.send_signal(signal.SIGUSR2)
        else:
            process.send_signal(signal.SIGTERM)
        try:
            status = ended_within(process, 3, 'drop %s: no end within 3 s' % drop)
        finally:
            relay.kill()
        check(status == 0, 'drop %s: exit status %d, expected 0 (the save\'s)' % (drop, status))
        check(console(work) == b'', 'drop %s: console %r' % (drop, console(work)))
        check(not os.path.exists(os.path.join(work, JOURNAL)), 'drop %s: the journal was left' % drop)


# Whatever ends the run while the question about a gone run's journal is up
# (SIGTERM, SIGHUP: the rescue's box names that journal as where the values
# are; SIGKILL), the journal stays as it was and the next start offers the
# same values again: a yes takes them into the file.
def session_signal_during_question(program, golden, display, x, work):
    path, base = base_file(work)
    left = journal_bytes(with_values(base, EDIT))  # of the format that marked no place: every value taken
    for number, reason in ((signal.SIGTERM, 'Terminated'), (signal.SIGHUP, 'Hangup'), (signal.SIGKILL, None)):
        what = signal.Signals(number).name
        open(path, 'wb').write(file_bytes(base))
        open(os.path.join(work, JOURNAL), 'wb').write(left)
        process, _ = start(program, display, work, 'data.dat', ['us'])
        ready_window(x, program, process, work)
        process.send_signal(number)
        if reason is not None:
            found = ' Файл data.dat: прежний сеанс не записал значения; они в файле %s\n\a' % JOURNAL
            close_box(x, display, found + rescued_text(reason))
        status = wait_exit(program, process, 10)
        check(status == (255 if reason else -number), '%s: exit status %d' % (what, status))
        check(open(path, 'rb').read() == file_bytes(base), '%s: the data file was changed' % what)
        names = sorted(n for n in os.listdir(work) if '.vormix1-' in n)
        check(names == [JOURNAL], '%s: files left: %r' % (what, names))
        check_file(os.path.join(work, JOURNAL), left)
        state = os.path.join(work, 'state', 'vormix1')
        check(not os.path.isdir(state) or os.listdir(state) == [], '%s: journals left: %r' % (what, state))
    process, _ = start(program, display, work, 'data.dat', ['us'])
    ready_window(x, program, process, work)
    send_keys(display, ['y', 'Escape', 'y'])
    status = wait_exit(program, process, 10)
    check(status == 0, 'the start after them: exit status %d' % status)
    check(open(path, 'rb').read() == file_bytes(with_values(base, EDIT)), 'the values were not offered again')
    check(not [n for n in os.listdir(work) if '.vormix1-' in n], 'files left: %r' % os.listdir(work))


# A display that takes the connection and never answers (a dead ssh -X
# forward): the usual start-up failure and status 1 within about 10 s, the
# data file untouched and no journal left; Ctrl+C (or another ending signal)
# during that wait ends the run at once by that signal and leaves no journal;
# a journal a gone run left stays in its place, untouched until the question
# (the next start asks again), whether the signal comes during the start's
# notice or during the wait.
def session_display_never_answers(program, golden, display, x, work):
    listener, number = listen_as_display(range(150, 250), 8)
    silent = '127.0.0.1:%d' % number
    try:
        path, base = base_file(work)
        process, started = start(program, display, work, 'data.dat', ['us'], program_display=silent)
        status = wait_exit(program, process, 15)
        waited = time.monotonic() - started
        check(status == 1, 'exit status %d, expected 1' % status)
        check(waited < 11, 'it ended %.1f s after the start, expected within about 10 s' % waited)
        text = console(work).decode(errors='replace')
        check(text == '\nОшибка при инициализации графической системы:\n Не открывается окно: дисплей не отвечает\n'
                      'Нажмите любую клавишу для остановки\n', 'console: %r' % text)
        check(open(path, 'rb').read() == file_bytes(base), 'the data file was changed')
        check(not [n for n in os.listdir(work) if '.vormix1-' in n], 'files left: %r' % os.listdir(work))
        left = journal_bytes(with_values(base, EDIT))
        for number, after, found in ((signal.SIGINT, 1, False), (signal.SIGTERM, 1, False),
                                     (signal.SIGINT, 1, True), (signal.SIGHUP, 3, True)):
            what = '%s after %d s%s' % (signal.Signals(number).name, after, ', a journal left' if found else '')
            if found:
                open(os.path.join(work, JOURNAL), 'wb').write(left)
            process, started = start(program, display, work, 'data.dat', ['us'], program_display=silent)
            time.sleep(after)
            process.send_signal(number)
            status = ended_within(process, 1, '%s: the run did not end within 1 s' % what)
            check(status == -number, '%s: exit status %d, expected the end by the signal' % (what, status))
            check(open(path, 'rb').read() == file_bytes(base), '%s: the data file was changed' % what)
            names = sorted(n for n in os.listdir(work) if '.vormix1-' in n)
            check(names == ([JOURNAL] if found else []), '%s: files left: %r' % (what, names))
            if found:
                check_file(os.path.join(work, JOURNAL), left)
                os.remove(os.path.join(work, JOURNAL))
    finally:
        listener.close()


# A display that turns the program away at first (the X server under load;
# the probe's connection and SDL's first): the start is tried again and the
# window opens; the run goes on as ever.
def session_start_turned_away(program, golden, display, x, work):
    relay, remote = start_forwarder(display, turned_away=2)
    zeros_file(work, 'zeros.dat')
    process, _ = start(program, display, work, 'zeros.dat', ['us'], program_display=remote)
    ready_window(x, program, process, work)
    send_keys(display, ['Escape', 'y'])
    status = wait_exit(program, process, 20)
    check(status == 0, 'exit status %d, expected 0; console: %r' % (status, console(work)))
    check(console(work) == b'', 'console: %r' % console(work))


# A crash while editing (a crash signal sent): the values are rescued and named,
# then the run ends by that signal, as the crash would have ended it.
CRASHES = [(signal.SIGSEGV, 'Segmentation fault'), (signal.SIGABRT, 'Aborted'), (signal.SIGBUS, 'Bus error'),
           (signal.SIGFPE, 'Floating point exception'), (signal.SIGILL, 'Illegal instruction'),
           (signal.SIGTRAP, 'Trace/breakpoint trap'), (signal.SIGSYS, 'Bad system call')]


def session_crash(program, golden, display, x, work):
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # no core files from the crashes
    for number, reason in CRASHES:
        process, path, base = start_editing(program, display, x, work)
        process.send_signal(number)
        status = wait_exit(program, process, 10)
        check(status == -number, '%s: exit status %d, expected death by signal %d' % (reason, status, number))
        check_rescued(work, path, base, EDIT, reason)


# Standard output a pipe nobody reads, or closed: SIGTERM still rescues, 255.
def session_closed_output(program, golden, display, x, work):
    for output in ('closed pipe', 'closed'):
        process, path, base = start_editing(program, display, x, work, output=output)
        process.send_signal(signal.SIGTERM)
        close_box(x, display, rescued_text('Terminated'))  # what the console was given, though it went nowhere
        status = wait_exit(program, process, 10)
        check(status == 255, '%s output: exit status %d, expected 255' % (output, status))
        check_rescued(work, path, base, EDIT, None, printed=False)


# A data file in a read-only folder, edited by a run with no terminal (its
# console to a file, as a desktop menu's start has it): the start says the file
# cannot be written, the save fails, the values are in the journal in the state
# folder, and a box shows all of it; closing it ends the run with status 255.
def session_read_only_folder(program, golden, display, x, work):
    if os.geteuid() != 0:  # the program would run as the file's owner, who may write it in place
        print('SKIP: needs root, to run the program as a user the file is not writable for')
        sys.exit(SKIPPED)
    path, base = base_file(work)
    folder = os.path.join(work, 'locked')
    os.mkdir(folder)
    os.rename(path, os.path.join(folder, 'data.dat'))
    path = os.path.join(folder, 'data.dat')
    os.chmod(folder, 0o555)
    process, _ = start(program, display, work, 'locked/data.dat', ['us'], unprivileged=True)
    ready_window(x, program, process, work)
    send_keys(display, ['Down'] + edit('5') + ['Escape', 'y'])
    close_box(x, display, console(work).decode())
    status = wait_exit(program, process, 10)
    check(status == 255, 'exit status %d, expected 255' % status)
    check(open(path, 'rb').read() == file_bytes(base), 'the data file was changed')
    state = os.path.join(work, 'state', 'vormix1')
    journals = [os.path.join(state, name) for name in os.listdir(state)]
    check(len(journals) == 1, 'journals in the state folder: %r' % journals)
    check_journal(journals[0], with_values(base, EDIT), base)
    text = console(work).decode()
    wanted = ' Файл не записан: locked/data.dat (Permission denied)\n Значения сохранены в файле %s\n\a' % journals[0]
    check(text.endswith(wanted), 'console: %r, expected it to end %r' % (text, wanted))


# A file size limit below the data file's size: the writes fail with EFBIG
# instead of SIGXFSZ ending the run; no place takes the journal (said at the
# start), the data file stays, no new file is left anywhere, the console has
# the values (as far as the limit lets the test's file of it grow), 255.
def session_file_size_limit(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work, file_size_limit=500)
    send_keys(display, ['Escape', 'y'])
    close_box(x, display)  # with the 167 values, taller than the screen
    status = wait_exit(program, process, 20)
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


def wait_save_under_way(work):
    """Until the new file beside data.dat is there: the save is in its slowed
    fsync (the window is still open: it closes after the save)."""
    deadline = time.monotonic() + 10
    while not [n for n in os.listdir(work) if n.startswith('data.dat.vormix1-tmp-')]:
        check(time.monotonic() < deadline, 'no save under way within 10 s of the answer yes')
        time.sleep(0.01)


def session_signal_in_save(program, golden, display, x, work):
    if shutil.which('strace') is None:
        print('SKIP: strace is missing (scripts/setup.sh installs it)')
        sys.exit(SKIPPED)
    for injection, wanted in SLOW_SAVES:
        prefix = ['strace', '-f', '-qq', '-o', '/dev/null', '-e', 'trace=fsync', '-e', 'inject=' + injection]
        try:
            tracer, path, base = start_editing(program, display, x, work, prefix=prefix)
        except Failed as failure:
            raise Failed('%s: %s' % (injection, failure))
        process = traced_program(tracer.pid, program.binary)
        send_keys(display, ['Escape', 'y'])
        wait_save_under_way(work)
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            os.kill(process, number)
        status = wait_exit(program, tracer, 20)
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
def session_two_editors(program, golden, display, x, work):
    if shutil.which('strace') is None:
        print('SKIP: strace is missing (scripts/setup.sh installs it)')
        sys.exit(SKIPPED)
    path, base = base_file(work)
    prefix = ['strace', '-f', '-qq', '-o', '/dev/null', '-e', 'trace=fsync', '-e', 'inject=fsync:delay_enter=2000000']
    tracer, _ = start(program, display, work, 'data.dat', ['us'], prefix=prefix)
    first = traced_program(tracer.pid, program.binary)
    first_window = ready_window(x, program, tracer, work, first)
    send_keys(display, edit('1'))
    time.sleep(0.5)
    second, _ = start(program, display, work, 'data.dat', ['us'])
    second_window = ready_window(x, program, second, work)
    send_keys(display, ['Down'] + edit('2'))
    time.sleep(0.5)
    focus(x, first_window)
    send_keys(display, ['Escape', 'y'])
    wait_save_under_way(work)
    focus(x, second_window)
    send_keys(display, ['Escape', 'y'])
    check(wait_exit(program, second, 30) == 0, 'the second editor did not save')
    check(wait_exit(program, tracer, 30) == 0, 'the first editor did not save')
    check_file(path, file_bytes(with_values(base, {(0, 1): '2'})))
    check_file(path + '.bak', file_bytes(with_values(base, {(0, 0): '1'})))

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


def picture_steps(program, golden, display, x, work):
    zeros_file(work, 'zeros.dat')
    process, _ = start(program, display, work, 'zeros.dat', ['us'])
    window = wait_window(x, process, 20)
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
    status = wait_exit(program, process, 20)
    check(status == 0, 'exit status %d, expected 0' % status)


def session_picture_steps(program, golden, display, x, work):
    picture_steps(program, golden, display, x, work)


def session_picture_steps_without_render(program, golden, display, x, work):
    picture_steps(program, golden, display, x, work)


SESSIONS = dict(sessions.SESSIONS, **{
    'new_file': session_new_file,
    'sigterm': session_sigterm,
    'display_killed': session_display_killed,
    'window_destroyed': session_window_destroyed,
    'link_dropped': session_link_dropped,
    'link_stalled': session_link_stalled,
    'stall_after_yes': session_stall_after_yes,
    'display_never_answers': session_display_never_answers,
    'signal_during_question': session_signal_during_question,
    'crash': session_crash,
    'closed_output': session_closed_output,
    'signal_in_save': session_signal_in_save,
    'two_editors': session_two_editors,
    'start_turned_away': session_start_turned_away,
    'file_size_limit': session_file_size_limit,
    'read_only_folder': session_read_only_folder,
    'picture_steps': session_picture_steps,
    'picture_steps_without_render': session_picture_steps_without_render,
})


if __name__ == '__main__':
    sys.exit(sessions.drive(sys.argv[1:], SESSIONS, 'e2e.py VORMIX1 GOLDEN_DIR SESSION', Linux,
                            lambda session: dict(tcp=session in ('link_dropped', 'link_stalled', 'stall_after_yes',
                                                                     'start_turned_away'),
                                                 render=session != 'picture_steps_without_render')))
