#!/usr/bin/python3
# vormix1 started with no file and no terminal, as a desktop menu starts it, on
# a private Xvfb with a private session bus: a fake desktop portal (python3-dbus)
# or fake zenity and kdialog scripts first on PATH answer its file chooser;
# checked by the file it then edits and saves, the window's title, the exit
# status, what the chooser was asked, and the box where no chooser is there.
#
# Usage: chooser.py VORMIX1 GOLDEN_DIR SESSION   (SESSION: see SESSIONS below)
#        chooser.py --list
import json
import os
import re
import subprocess
import sys
import time

import sessions
from e2e import Linux, wait_box, press_return
from sessions import BOX_UP, EDIT, base_lines, check, check_file, edit, file_bytes, press, ready_window, wait_exit, with_values
from xtools import find_window, program_env, spawn, stop

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""  # no service folders: nothing on the machine is started by the bus for the program

PORTAL = r"""
import json, os, sys
import dbus, dbus.bus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
code, uri, log = int(sys.argv[1]), sys.argv[2], sys.argv[3]
spoofed, code = code >= 10, code % 10  # 10: another client of the bus answers first, with another file
bus = dbus.SessionBus()
other = dbus.bus.BusConnection(os.environ['DBUS_SESSION_BUS_ADDRESS'])

def respond(path, sender=bus, code=code, uri=uri):
    signal = dbus.lowlevel.SignalMessage(path, 'org.freedesktop.portal.Request', 'Response')
    results = {'uris': dbus.Array([uri], signature='s')} if code == 0 else {}
    signal.append(dbus.UInt32(code), dbus.Dictionary(results, signature='sv'))
    sender.send_message(signal)
    return False

class Portal(dbus.service.Object):
    @dbus.service.method('org.freedesktop.portal.FileChooser', in_signature='ssa{sv}', out_signature='o',
                         sender_keyword='sender')
    def OpenFile(self, parent, title, options, sender):
        path = '/org/freedesktop/portal/desktop/request/%s/%s' % (sender[1:].replace('.', '_'), options['handle_token'])
        filters = [[str(name), [[int(kind), str(pattern)] for kind, pattern in patterns]]
                   for name, patterns in options.get('filters', [])]
        with open(log, 'a') as f:
            f.write(json.dumps({'title': str(title), 'filters': filters}) + '\n')
        if spoofed:
            GLib.idle_add(respond, path, other, 0, uri.rsplit('/', 2)[0] + '/planted.dat')
        GLib.timeout_add(200, respond, path)  # the user takes a moment
        return dbus.ObjectPath(path)

name = dbus.service.BusName('org.freedesktop.portal.Desktop', bus)
Portal(bus, '/org/freedesktop/portal/desktop')
print('ready', flush=True)
GLib.MainLoop().run()
"""

# A dialog program's stand-in: its arguments to NAME.log, NAME.answer printed,
# NAME.status its exit status (PATH holds only the stand-ins).
DIALOG = """#!/bin/sh
printf '%s\\n' "$@" >"$0.log"
/bin/cat "$0.answer"
exit "$(/bin/cat "$0.status")"
"""

CHOSEN_FOLDER = 'мои файлы'
CHOSEN_NAME = 'сталь 100%.dat'
CHOSEN_URI = 'file:///%s/%%D0%%BC%%D0%%BE%%D0%%B8%%20%%D1%%84%%D0%%B0%%D0%%B9%%D0%%BB%%D1%%8B/' \
             '%%D1%%81%%D1%%82%%D0%%B0%%D0%%BB%%D1%%8C%%20100%%25.dat'
USAGE = '\n\n ИСПОЛЬЗУЙТЕ :  vormix1    имя файла содержащего данные\n\a'  # in every language
# The dialog's words and the console's in each language the locale may ask for.
WORDS = {
    'ru': dict(title='vormix1: файл данных', filters=[['Файлы данных (*.dat)', [[0, '*.dat']]], ['Все файлы', [[0, '*']]]],
               how_to_open=USAGE + ' Окно выбора файла не открылось. Откройте файл .dat программой vormix1\n'
                                   ' (в менеджере файлов: "Открыть с помощью") или в терминале: vormix1 ФАЙЛ\n',
               locale={'LC_ALL': None, 'LC_MESSAGES': None, 'LANG': 'ru_RU.UTF-8'}),
    'en': dict(title='vormix1: data file', filters=[['Data files (*.dat)', [[0, '*.dat']]], ['All files', [[0, '*']]]],
               how_to_open=USAGE + ' The file chooser did not open. Open a .dat file with vormix1\n'
                                   ' (in the file manager: "Open With") or in a terminal: vormix1 FILE\n',
               locale={'LC_ALL': None, 'LC_MESSAGES': None, 'LANG': 'en_US.UTF-8'}),
}


def start_bus(work):
    """A session bus of the session's own: its address."""
    config = os.path.join(work, 'bus.conf')
    open(config, 'w').write(BUS_CONFIG % work)
    bus = spawn(['dbus-daemon', '--config-file=' + config, '--nofork', '--nopidfile', '--print-address'],
                stdout=subprocess.PIPE, stderr=open(os.path.join(work, 'bus.log'), 'wb'))
    address = bus.stdout.readline().decode().strip()
    check(address.startswith('unix:'), 'dbus-daemon gave no address')
    return address


def start_portal(address, code, uri, log):
    """The fake portal on that bus, answering OpenFile with code (0 chosen,
    1 cancelled, 2 ended otherwise) and uri; once it owns its name."""
    portal = spawn([sys.executable, '-c', PORTAL, str(code), uri, log], stdout=subprocess.PIPE,
                   env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address))
    check(portal.stdout.readline() == b'ready\n', 'the fake portal did not start')
    return portal


def place_dialog(folder, name, answer, status):
    path = os.path.join(folder, name)
    open(path, 'w').write(DIALOG)
    os.chmod(path, 0o755)
    open(path + '.answer', 'wb').write(answer)
    open(path + '.status', 'w').write(str(status))


def dialog_arguments(folder, name):
    log = os.path.join(folder, name + '.log')
    return open(log).read().splitlines() if os.path.exists(log) else None


def start_without_file(program, display, work, bus_address, bin_folder, words):
    """vormix1 with no argument, none of its standard streams a terminal, PATH
    only the fake programs' folder, the locale of the words' language."""
    env = program_env(display, os.path.join(work, 'tmp'))
    env.pop('XDG_RUNTIME_DIR', None)
    env.update(DBUS_SESSION_BUS_ADDRESS=bus_address, PATH=bin_folder)
    for name, value in words['locale'].items():
        env.pop(name, None)
        if value is not None:
            env[name] = value
    os.makedirs(env['TMPDIR'], exist_ok=True)
    out, err = open(os.path.join(work, 'stdout'), 'wb'), open(os.path.join(work, 'stderr'), 'wb')
    return spawn([program.binary], cwd=work, env=env, stdout=out, stderr=err)


def chosen_file(work):
    """work/мои файлы/сталь 100%.dat, a complete file: its path and lines."""
    folder = os.path.join(work, CHOSEN_FOLDER)
    os.makedirs(folder, exist_ok=True)
    path, lines = os.path.join(folder, CHOSEN_NAME), base_lines()
    open(path, 'wb').write(file_bytes(lines))
    return path, lines


def one_run(program, golden, display, x, work, case):
    """case: (what, portal code or None for no portal, uri, zenity (answer,
    status) or None, kdialog the same, outcome 'edited', 'quiet' or 'box',
    the program whose dialog must have been shown, and the language, 'ru'
    when not given)."""
    what, portal_code, uri, zenity, kdialog, outcome, shown_by = case[:7]
    words = WORDS[case[7] if len(case) > 7 else 'ru']
    folder = os.path.join(work, re.sub('[^a-z]+', '_', what))  # as a bus address may name it
    os.makedirs(folder)
    bin_folder = os.path.join(folder, 'bin')
    os.makedirs(bin_folder)
    path, lines = chosen_file(folder)
    address, portal, portal_log = 'unix:path=' + os.path.join(folder, 'no-bus'), None, os.path.join(folder, 'portal.log')
    if portal_code is not None or shown_by != 'box':
        address = start_bus(folder)
    if portal_code is not None:
        portal = start_portal(address, portal_code, uri % folder.lstrip('/'), portal_log)
    for name, dialog in (('zenity', zenity), ('kdialog', kdialog)):
        if dialog is not None:
            place_dialog(bin_folder, name, dialog[0] % path.encode() if b'%s' in dialog[0] else dialog[0], dialog[1])
    process = start_without_file(program, display, folder, address, bin_folder, words)
    if outcome == 'edited':
        window = ready_window(x, program, process, folder)
        from Xlib import X
        title = window.get_full_property(x.intern_atom('_NET_WM_NAME'), X.AnyPropertyType)
        check(title is not None and bytes(title.value).decode() == CHOSEN_NAME + ' — vormix1',
              '%s: the window is titled %r' % (what, title and title.value))
        press(display, window, ['Down'] + edit('5') + ['Escape', BOX_UP, 'y'], golden, folder)
    elif outcome == 'box':
        press_return(display, wait_box(x, words['how_to_open']))
    status = wait_exit(program, process, 30)
    check(status == 0, '%s: exit status %d, expected 0' % (what, status))
    if outcome == 'edited':
        check_file(path, file_bytes(with_values(lines, EDIT)))
    else:
        check(open(path, 'rb').read() == file_bytes(lines), '%s: the file was changed' % what)
        check(find_window(x, process.pid) is None, '%s: a window was left' % what)
    check(not os.path.exists(os.path.join(folder, 'planted.dat')), '%s: the planted answer was taken' % what)
    left = sorted(os.listdir(os.path.dirname(path)))
    check(left == [CHOSEN_NAME], '%s: beside the file: %r' % (what, left))
    printed = open(os.path.join(folder, 'stdout'), 'rb').read().decode()
    check(printed == (words['how_to_open'] if outcome == 'box' else ''), '%s: the console: %r' % (what, printed))
    asked = {'portal': os.path.exists(portal_log), 'zenity': dialog_arguments(bin_folder, 'zenity') is not None,
             'kdialog': dialog_arguments(bin_folder, 'kdialog') is not None}
    wanted = {'portal': portal_code is not None, 'zenity': shown_by in ('zenity', 'kdialog') and zenity is not None,
              'kdialog': shown_by == 'kdialog'}
    check(asked == wanted, '%s: asked %r, expected %r' % (what, asked, wanted))
    if asked['portal']:
        call = json.loads(open(portal_log).readline())
        check(call['filters'] == words['filters'] and call['title'] == words['title'],
              '%s: the portal was asked for %r' % (what, call))
    if shown_by == 'zenity':
        arguments = dialog_arguments(bin_folder, 'zenity')
        check('--file-selection' in arguments and '--title=' + words['title'] in arguments and
              '--file-filter=%s | *.dat' % words['filters'][0][0] in arguments,
              '%s: zenity was run with %r' % (what, arguments))
    if shown_by == 'kdialog':
        arguments = dialog_arguments(bin_folder, 'kdialog')
        check('--getopenfilename' in arguments and words['title'] in arguments, '%s: kdialog was run with %r' % (what, arguments))
    if portal is not None:
        stop(portal)


NAME = b'%s\n'  # a dialog program prints the chosen file's path
# (what, portal's answer, its uri, zenity, kdialog, outcome, whose dialog decided)
PORTAL_CASES = [
    ('portal chosen', 0, CHOSEN_URI, (NAME, 0), None, 'edited', 'portal'),
    ('portal chosen, another client answering first', 10, CHOSEN_URI, (NAME, 0), None, 'edited', 'portal'),
    ('portal cancelled', 1, CHOSEN_URI, (NAME, 0), None, 'quiet', 'portal'),
    ('portal ended otherwise', 2, CHOSEN_URI, (NAME, 0), None, 'edited', 'zenity'),
    ('portal gives a remote uri', 0, 'file://elsewhere/%s/x.dat', (NAME, 0), None, 'edited', 'zenity'),
    ('portal chosen in english', 0, CHOSEN_URI, (NAME, 0), None, 'edited', 'portal', 'en'),
]
PROGRAM_CASES = [
    ('zenity chosen', None, None, (NAME, 0), (NAME, 0), 'edited', 'zenity'),
    ('zenity cancelled', None, None, (b'', 1), (NAME, 0), 'quiet', 'zenity'),
    ('zenity fails, kdialog chosen', None, None, (b'', 5), (NAME, 0), 'edited', 'kdialog'),
    ('kdialog alone cancelled', None, None, None, (b'', 1), 'quiet', 'kdialog'),
    ('zenity cancelled in english', None, None, (b'', 1), None, 'quiet', 'zenity', 'en'),
    ('kdialog alone cancelled in english', None, None, None, (b'', 1), 'quiet', 'kdialog', 'en'),
]
NOTHING_CASES = [
    ('no bus and no program', None, None, None, None, 'box', 'box'),
    ('no bus and no program in english', None, None, None, None, 'box', 'box', 'en'),
]


def runs(cases):
    def session(program, golden, display, x, work):
        sessions.set_layout(display, ['us'])
        for case in cases:
            one_run(program, golden, display, x, work, case)
    return session


SESSIONS = {
    'portal': runs(PORTAL_CASES),
    'dialog_programs': runs(PROGRAM_CASES),
    'nothing_to_choose_with': runs(NOTHING_CASES),
}


class Desktop(Linux):
    tools = Linux.tools + ('dbus-daemon',)


if __name__ == '__main__':
    sys.exit(sessions.drive(sys.argv[1:], SESSIONS, 'chooser.py VORMIX1 GOLDEN_DIR SESSION', Desktop))
