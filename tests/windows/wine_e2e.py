#!/usr/bin/python3
# vormix1.exe in its real Win32 window under Wine on a private Xvfb, driven by
# real X key events: the sessions both programs have (tests/e2e/sessions.py),
# and the Windows program's own: the rescue when the save is refused, Ctrl+C
# comes on its console or the Windows session ends.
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
from sessions import (EDIT, check, check_file, console, file_bytes, send_keys, start_editing,  # noqa: E402
                      wait_exit, with_values)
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

    def start(self, display, work, data_name):
        """Its console a file (work/stdout). Wine takes the keyboard layout in
        force at its start."""
        # TMPDIR as the Wine of the build has it: it holds the wineserver's socket,
        # and the program's %TEMP% is the prefix's own anyway.
        env = program_env(display, os.environ.get('TMPDIR', '/tmp'))
        out = open(os.path.join(work, 'stdout'), 'wb')
        err = open(os.path.join(work, 'stderr'), 'wb')
        started = time.monotonic()
        process = spawn(['bash', self.wine_sh, self.prefix, self.binary, data_name], cwd=work, env=env,
                        stdout=out, stderr=err)
        return process, started

    def unix_path(self, windows_path):
        """Where a C:\\ path of the prefix lies."""
        check(windows_path[:3].upper() == 'C:\\', 'not a path on C: %r' % windows_path)
        return os.path.join(self.prefix, 'drive_c', *windows_path[3:].split('\\'))

    def after(self):
        """Waits for the prefix's Wine to end, so that the next session starts one
        of its own on its own display."""
        env = dict(os.environ, WINEPREFIX=self.prefix)
        try:
            subprocess.run(['wineserver', '-w'], env=env, timeout=20, stdin=subprocess.DEVNULL)
        except (subprocess.TimeoutExpired, OSError):
            pass


def rescued(program, work, before, values, reason=None):
    """The console names the reason (when given) and the rescue file, which
    holds the values with the edits; the file named is removed afterwards."""
    text = console(work).decode(errors='replace')
    lines = text.split('\n')
    check(len(lines) == 3 and lines[0].startswith(' Файл не записан: data.dat (') and lines[2] == '\a',
          'console: %r' % text)
    if reason is not None:
        check(lines[0] == ' Файл не записан: data.dat (%s)' % reason, 'console: %r' % text)
    prefix = ' Значения сохранены в файле '
    check(lines[1].startswith(prefix), 'console: %r' % text)
    path = program.unix_path(lines[1][len(prefix):])
    try:
        check_file(path, file_bytes(with_values(before, values)))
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
# the rescue file in %TEMP%, status 255.
def session_read_only(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work)
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    send_keys(display, ['Escape', 'y'])
    check_ended_rescued(program, process, work, path, base)


# Ctrl+C on its console (Wine turns SIGINT into CTRL_C_EVENT) while editing:
# the data file as it was, the values rescued, status 255.
def session_ctrl_c(program, golden, display, x, work):
    process, path, base = start_editing(program, display, x, work)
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


SESSIONS = dict(sessions.SESSIONS, **{
    'read_only': session_read_only,
    'ctrl_c': session_ctrl_c,
    'end_session': session_end_session,
})


if __name__ == '__main__':
    sys.exit(sessions.drive(sys.argv[1:], SESSIONS, 'wine_e2e.py WINE_SH PREFIX VORMIX1.EXE GOLDEN_DIR SESSION', Wine))
