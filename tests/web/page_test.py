#!/usr/bin/env python3
"""The web page in headless Chromium: the folder of the page served on
localhost, opened on a file of zeros, and the canvas's pixels once the program
waits for a key compared pixel for pixel with the golden start page, as the
window's and the terminal's sessions compare theirs.
Usage: page_test.py PAGE_DIR GOLDEN_DIR (status 77: Chromium or its driver missing)."""

import base64
import functools
import http.server
import os
import shutil
import signal
import socket
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
from sessions import (BOX_UP, COUNTS, EXIT_BOX, MOUSE_SAVED, MOUSE_STEPS, RU_STEPS, US_STEPS, base_file, check,  # noqa: E402
                      differences, edit, file_bytes, first_difference as first_line_difference, load_png, name_at,
                      typed, with_values, zeros_file)
from xtools import EGA_RGB, SKIPPED, Failed  # noqa: E402

SECONDS = 60  # the most a page may take to load and draw before the test gives up
PROFILE = [None]  # the browser's profile folder, for a session that starts the browser again

# The page as the canvas shows it, back at 640x350: each page pixel sampled
# at the centre of its area in the letterbox (tests/e2e's capture), as RGBA
# in base64 (the whole canvas would be megabytes to hand over).
READ_CANVAS = """
const canvas = document.getElementById('screen'), w = canvas.width, h = canvas.height;
const data = canvas.getContext('2d').getImageData(0, 0, w, h).data;
let pw, ph;
if (w * 3 > h * 4) { ph = h; pw = Math.floor((h * 4 + 1) / 3); } else { pw = w; ph = Math.floor((w * 3 + 2) / 4); }
pw = Math.min(pw, w); ph = Math.min(ph, h);
const px = Math.floor((w - pw) / 2), py = Math.floor((h - ph) / 2);
const page = new Uint8Array(640 * 350 * 4);
for (let y = 0; y < 350; y++) {
  const row = py + Math.floor((2 * y + 1) * ph / 700);
  for (let x = 0; x < 640; x++) {
    const from = 4 * (row * w + px + Math.floor((2 * x + 1) * pw / 1280));
    page.set(data.subarray(from, from + 4), 4 * (640 * y + x));
  }
}
let text = '';
for (let at = 0; at < page.length; at += 8192) text += String.fromCharCode.apply(null, page.subarray(at, at + 8192));
return [w, h, btoa(text)];
"""
CANVAS_SIZE = (1280, 960)  # the window's, which the page's canvas fills at 4:3


def serve(folder):
    """A static server of folder on a free port of 127.0.0.1, quiet, which
    refuses the names that begin with forbidden; it and its port."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path.startswith('/forbidden'):  # a file the server will not give
                self.send_error(403)
            else:
                super().do_GET()
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1]


def localhost_is_loopback():
    """Whether the name localhost resolves to the loopback address, as every
    installed system's /etc/hosts has it; a bare debootstrap root has none."""
    try:
        return any(address[4][0] in ('127.0.0.1', '::1') for address in socket.getaddrinfo('localhost', None))
    except OSError:
        return False


def chromium(profile):
    """Headless Chromium through chromedriver, with nothing of its own that
    reaches the network, in a new empty profile."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium')
    for flag in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')  # Chromium's sandbox refuses to start as root
    browser = webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=options)
    fit_viewport(browser)
    return browser


def fit_viewport(browser, size=CANVAS_SIZE):
    """The tab's viewport of that size, one pixel a CSS pixel."""
    width, height = size
    browser.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                            {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})


def wait_for(browser, script, what):
    """Polls script in the page until it is true, SECONDS at most."""
    end = time.monotonic() + SECONDS
    while not browser.execute_script(script):
        if time.monotonic() > end:
            raise Failed('the page never ' + what + '; its text: ' +
                         repr(browser.execute_script("return document.getElementById('console').textContent")))
        time.sleep(0.05)


def canvas_colours(browser):
    """The canvas's pixels as EGA colour numbers (-1 for a colour not among them)."""
    width, height, encoded = browser.execute_script(READ_CANVAS)
    shown = tuple(browser.execute_script(
        "const r = document.getElementById('screen').getBoundingClientRect(); return [r.width, r.height];"))
    check((width, height) == shown, 'the canvas has %dx%d pixels, shown at %gx%g' % ((width, height) + shown))
    rgba = base64.b64decode(encoded)
    colour = {rgb + (255,): c for c, rgb in enumerate(EGA_RGB)}
    return [colour.get(tuple(rgba[at:at + 4]), -1) for at in range(0, len(rgba), 4)]


def first_difference(got, wanted):
    for at, (g, w) in enumerate(zip(got, wanted)):
        if g != w:
            return 'pixel (%d, %d) is colour %d, the golden page\'s %d' % (at % 640, at // 640, g, w)
    return 'the sizes differ'


SHIFT, CTRL = 8, 2  # the DevTools protocol's modifier bits

# The keys of the sessions, named as X names them (tests/e2e), as a browser
# gives them in the Latin layout: KeyboardEvent.code, .key, the modifiers
# held (True: Shift), and the Windows key code Chromium wants for a key
# without text.
LATIN = {
    'Down': ('ArrowDown', 'ArrowDown', False, 40), 'Up': ('ArrowUp', 'ArrowUp', False, 38),
    'Home': ('Home', 'Home', False, 36), 'End': ('End', 'End', False, 35),
    'Next': ('PageDown', 'PageDown', False, 34), 'Prior': ('PageUp', 'PageUp', False, 33),
    'Tab': ('Tab', 'Tab', False, 9), 'shift+Tab': ('Tab', 'Tab', True, 9), 'Return': ('Enter', 'Enter', False, 13),
    'Escape': ('Escape', 'Escape', False, 27), 'BackSpace': ('Backspace', 'Backspace', False, 8),
    'period': ('Period', '.', False, 190), 'comma': ('Comma', ',', False, 188), 'minus': ('Minus', '-', False, 189),
    'Num_Lock': ('NumLock', 'NumLock', False, 144), 'KP_Delete': ('NumpadDecimal', '.', False, 110),
    'shift+Insert': ('Insert', 'Insert', True, 45),
    'ctrl+v': ('KeyV', 'v', CTRL, 86), 'ctrl+c': ('KeyC', 'c', CTRL, 67), 'ctrl+Insert': ('Insert', 'Insert', CTRL, 45),
}
LATIN.update({str(d): ('Digit%d' % d, str(d), False, 48 + d) for d in range(10)})
LATIN.update({c: ('Key' + c.upper(), c, False, ord(c.upper())) for c in 'abcdefghijklmnopqrstuvwxyz'})
LATIN.update({c.upper(): ('Key' + c.upper(), c.upper(), True, ord(c.upper())) for c in 'abcdefghijklmnopqrstuvwxyz'})
# The Russian layout (ЙЦУКЕН): the same physical keys give its own characters,
# the point and the comma on the / key, the keypad's decimal key a comma.
RUSSIAN = dict(LATIN, **{
    'period': ('Slash', '.', False, 191), 'comma': ('Slash', ',', True, 191),
    'Cyrillic_ie': ('KeyT', 'е', False, 84), 'Cyrillic_IE': ('KeyT', 'Е', True, 84),
    'Cyrillic_EN': ('KeyY', 'Н', True, 89), 'Cyrillic_en': ('KeyY', 'н', False, 89),
    'Cyrillic_de': ('KeyL', 'д', False, 76), 'Cyrillic_DE': ('KeyL', 'Д', True, 76),
    'Cyrillic_yeru': ('KeyS', 'ы', False, 83), 'KP_Delete': ('NumpadDecimal', ',', False, 110),
})

# The window's picture steps (tests/e2e/e2e.py) in the page: the keys of a
# step, then the golden page it shows once the program waits again (None:
# not compared); a step of a size is the window made that size. The exit
# box's no comes in the Russian layout too: н on the key of Y, which in the
# Latin layout says yes.
PICTURE_STEPS = [
    ([], 'loop_start', LATIN),
    (['Down'] * 9, None, LATIN),
    (['Down'], 'loop_scroll_up', LATIN),
    (['Home'], 'loop_start', LATIN),
    (['Tab', 'Down', 'Down', 'Down'], None, LATIN),
    (['Next'], 'loop_page_down', LATIN),
    (['Return'], None, LATIN),
    (['5'], None, LATIN),
    (['Escape'], 'loop_page_down', LATIN),
    (['Home', 'shift+Tab'], 'loop_start', LATIN),
    (['Escape'], 'dialog_confirm', LATIN),
    (['n'], 'loop_start', LATIN),
    (['Escape'], 'dialog_confirm', LATIN),
    (['Cyrillic_en'], 'loop_start', RUSSIAN),
    ((1500, 1000), 'loop_start', None),                # wider: the canvas as high as the window
    (['Down'], None, LATIN),
    ((1400, 1150), None, None),                        # taller: as wide as the window
    (['Up'], 'loop_start', LATIN),
    (CANVAS_SIZE, 'loop_start', None),
]


def press(browser, name, layout):
    """One key pressed and let go, as Chromium's input takes a real one."""
    code, key, held, windows = layout[name]
    modifiers = SHIFT if held is True else held or 0
    event = {'code': code, 'key': key, 'windowsVirtualKeyCode': windows, 'modifiers': modifiers}
    text = {'text': key} if len(key) == 1 and not modifiers & CTRL else {}
    browser.execute_cdp_cmd('Input.dispatchKeyEvent', dict(event, type='keyDown', **text))
    browser.execute_cdp_cmd('Input.dispatchKeyEvent', dict(event, type='keyUp'))


WAITING = "const c = document.getElementById('screen'); return c.dataset.waiting === '1'"


def open_page(browser, port, name):
    browser.get('http://127.0.0.1:%d/index.html?file=%s' % (port, name))
    wait_for(browser, "const c = document.getElementById('screen');"
             "return c.dataset.waiting === '1' && Number(c.dataset.frames || 0) > 0", 'waited for a key')


def check_page(browser, golden, page, what):
    got, wanted = canvas_colours(browser), load_png(os.path.join(golden, page + '.png'))
    check(got == wanted, '%s: not %s: %s' % (what, page, first_difference(got, wanted)))


def session_picture_steps(browser, port, golden, site):
    """Each step's keys, then its golden page, as the window shows them."""
    open_page(browser, port, 'zeros.dat')
    check(browser.title == 'zeros.dat — vormix1', 'the title is %r' % browser.title)
    print('web page: first frame %s ms after the page was asked for' %
          browser.execute_script("return document.getElementById('screen').dataset.firstFrameMs"))
    answers = []
    for n, (keys, page, layout) in enumerate(PICTURE_STEPS):
        if isinstance(keys, tuple):
            fit_viewport(browser, keys)
            wait_for(browser, WAITING + " && c.width === Math.floor(Math.min(innerWidth, innerHeight * 4 / 3))",
                     'drawn for the size of step %d' % n)
        for key in keys if isinstance(keys, list) else []:
            press(browser, key, layout)
            wait_for(browser, WAITING, 'waited again after step %d' % n)
            answers.append(float(browser.execute_script("return document.getElementById('screen').dataset.answerMs")))
        if page is not None:
            check_page(browser, golden, page, 'step %d (%s)' % (n, ' '.join(keys) if isinstance(keys, list) else
                                                                 'window %dx%d' % keys))
    type_keys(browser, golden, ['Escape', BOX_UP, 'y'], LATIN)
    check_saved(browser, 'zeros.dat', open(os.path.join(site, 'zeros.dat'), 'rb').read())
    answers.sort()
    print('web page: a key answered in %.1f ms (median of %d; slowest %.1f ms)' %
          (answers[len(answers) // 2], len(answers), answers[-1]))


def type_keys(browser, golden, keys, layout):
    """The keys; at each BOX_UP, once the program waits, the exit box as in its golden image."""
    box = load_png(os.path.join(golden, 'dialog_confirm.png'))
    for key in keys:
        if key != BOX_UP:
            press(browser, key, layout)
            continue
        wait_for(browser, WAITING, 'waited for the exit box')
        wrong = differences(canvas_colours(browser), box, EXIT_BOX)
        check(not wrong, 'the exit box: %d pixels differ, first at %s' % (len(wrong), wrong[:1]))


def console_text(browser):
    return browser.execute_script("return document.getElementById('console').textContent")


def saved_file(browser, name):
    """The file as the program left it in the page's file system, once it has
    ended with status 0, and the bytes of the download the page offers."""
    wait_for(browser, "return document.getElementById('screen').dataset.exit !== undefined", 'ended')
    status = browser.execute_script("return document.getElementById('screen').dataset.exit")
    check(status == '0', 'exit status %s, expected 0; console: %r' % (status, console_text(browser)))
    in_memory = browser.execute_script(
        "const bytes = Module.FS.readFile(arguments[0]); let text = '';"
        "for (const b of bytes) text += String.fromCharCode(b); return btoa(text);", '/' + name)
    offered = browser.execute_async_script(
        "const done = arguments[arguments.length - 1], link = document.getElementById('saved');"
        "if (!link || link.download !== arguments[0]) { done(null); return; }"
        "fetch(link.href).then(r => r.arrayBuffer()).then(b => {"
        "  let text = ''; for (const c of new Uint8Array(b)) text += String.fromCharCode(c); done(btoa(text)); });",
        name)
    check(offered is not None, 'no download of %s offered' % name)
    check(offered == in_memory, 'the download differs from the file the program wrote')
    return base64.b64decode(in_memory)


def check_saved(browser, name, wanted):
    got = saved_file(browser, name)
    check(got == wanted, '%s: %s' % (name, first_line_difference(got, wanted)))


def session_us_layout(browser, port, golden, site):
    """The window's Latin-layout session: every navigation key in the four
    columns, a value typed after each move, saved with y as the same bytes."""
    _, base = base_file(site)
    open_page(browser, port, 'data.dat')
    saved = {}
    for keys, text, place, written in US_STEPS:
        type_keys(browser, golden, keys + (edit(text) if text else ['Return'] + typed('999') + ['Escape']), LATIN)
        if written:
            saved[place] = written
    type_keys(browser, golden, ['Escape', BOX_UP, 'y'], LATIN)
    check_saved(browser, 'data.dat', file_bytes(with_values(base, saved)))
    check(console_text(browser) == '', 'unexpected console text %r' % console_text(browser))


def session_ru_layout(browser, port, golden, site):
    """The window's Russian-layout session: the exponent as Cyrillic е, the
    point and comma of the / key, the keypad's decimal key, Н for no and д
    for yes; the same bytes saved."""
    _, base = base_file(site)
    open_page(browser, port, 'data.dat')
    saved = {}
    for keys, place, written in RU_STEPS:
        type_keys(browser, golden, keys, RUSSIAN)
        if written:
            saved[place] = written
    type_keys(browser, golden, ['Escape', BOX_UP, 'Cyrillic_de'], RUSSIAN)
    check_saved(browser, 'data.dat', file_bytes(with_values(base, saved)))


def mouse_event(browser, kind, at, **more):
    """A mouse event of Chromium's input over page pixel at, wherever the canvas is shown and however large."""
    x, y = browser.execute_script(
        "const r = document.getElementById('screen').getBoundingClientRect();"
        "return [r.left + (2 * arguments[0] + 1) * r.width / 1280, r.top + (2 * arguments[1] + 1) * r.height / 700];",
        at[0], at[1])
    browser.execute_cdp_cmd('Input.dispatchMouseEvent', dict(type=kind, x=x, y=y, **more))


def act(browser, golden, steps):
    """The keys (BOX_UP among them) and the mouse's clicks and wheel of MOUSE_STEPS, in their order."""
    for step in steps:
        if isinstance(step, str):
            type_keys(browser, golden, [step], LATIN)
        elif step[0] == 'wheel':
            for _ in range(abs(step[1])):  # a notch of a wheel scrolls 100 pixels in Chromium
                mouse_event(browser, 'mouseWheel', name_at(0, 4), deltaX=0, deltaY=-100 if step[1] > 0 else 100)
        else:
            for clicks in ((1, 2) if step[2] else (1,)):
                mouse_event(browser, 'mousePressed', step[1], button='left', clickCount=clicks)
                mouse_event(browser, 'mouseReleased', step[1], button='left', clickCount=clicks)


def session_mouse(browser, port, golden, site):
    """The window's mouse session: each step by the mouse leaves the page its
    keys leave (a run of the keys first records them), and the same bytes are saved."""
    pictures = []
    for with_mouse in (False, True):
        _, base = base_file(site)
        open_page(browser, port, 'data.dat')
        for n, (mouse, keys) in enumerate(MOUSE_STEPS):
            act(browser, golden, mouse if with_mouse else keys)
            wait_for(browser, WAITING, 'waited again after mouse step %d' % n)
            if not with_mouse:
                pictures.append(canvas_colours(browser))
            else:
                got = canvas_colours(browser)
                check(got == pictures[n], 'mouse step %d: not the page of its keys: %s' %
                      (n, first_difference(got, pictures[n])))
        type_keys(browser, golden, ['Escape', BOX_UP, 'y'], LATIN)
        check_saved(browser, 'data.dat', file_bytes(with_values(base, MOUSE_SAVED)))


def session_new_file(browser, port, golden, site):
    """A file the server does not have: the program's notice of a new file,
    then the editor; y saves it, all zeros, as a download."""
    open_page(browser, port, 'new.dat')
    check(' Новый файл: new.dat\n' in console_text(browser), 'console shows %r' % console_text(browser))
    type_keys(browser, golden, ['Escape', BOX_UP, 'y'], LATIN)
    check_saved(browser, 'new.dat', file_bytes([['0'] * n for n in COUNTS]))


def session_refused_file(browser, port, golden, site):
    """A file the server refuses to give (403) is not taken for a new one:
    the page says why and runs nothing."""
    browser.get('http://127.0.0.1:%d/index.html?file=forbidden.dat' % port)
    wait_for(browser, "return document.getElementById('screen').dataset.exit !== undefined", 'ended')
    check(browser.execute_script("return document.getElementById('screen').dataset.exit") == 'refused',
          'the program ran on a file it could not read')
    check('forbidden.dat не прочитан: 403' in console_text(browser), 'console shows %r' % console_text(browser))


def session_no_file(browser, port, golden, site):
    """An address whose ?file= names no file of the page's folder (an empty
    name, an option, a path) runs the program without one: its usage, no
    editor, nothing offered."""
    for name in ('', '--list', '-h', '..', '../data.dat', 'a/b', '%2Fetc%2Fpasswd'):
        browser.get('http://127.0.0.1:%d/index.html?file=%s' % (port, name))
        wait_for(browser, "return document.getElementById('screen').dataset.exit !== undefined", 'ended')
        status = browser.execute_script("return document.getElementById('screen').dataset.exit")
        check(status == '0', '%r: exit status %s, expected 0' % (name, status))
        check('ИСПОЛЬЗУЙТЕ' in console_text(browser), '%r: console shows %r' % (name, console_text(browser)))
        check(browser.execute_script("return document.getElementById('saved') === null"), '%r: a download' % name)


def chosen_file(browser, page, site, name, how):
    """The page (its address) without ?file= waits for the user's file: name,
    a complete file of site's, opened by how (given its path); the program
    then edits it. Its bytes."""
    path, _ = base_file(site)
    os.rename(path, os.path.join(site, name))
    browser.get(page)
    wait_for(browser, "return !document.getElementById('opening').hidden", 'offered to open a file')
    check(browser.execute_script("return document.getElementById('screen').dataset.frames === undefined"),
          'the program ran before a file was chosen')
    how(os.path.join(site, name))
    wait_for(browser, "const c = document.getElementById('screen');"
             "return c.dataset.waiting === '1' && Number(c.dataset.frames || 0) > 0", 'waited for a key')
    check(browser.execute_script("return document.getElementById('opening').hidden"), 'the button is still up')
    check(browser.title == name + ' — vormix1', 'the title is %r' % browser.title)
    return open(os.path.join(site, name), 'rb').read()


DROP = """
const bytes = Uint8Array.from(atob(arguments[1]), c => c.charCodeAt(0));
const carried = new DataTransfer();
carried.items.add(new File([bytes], arguments[0]));
document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: carried, bubbles: true, cancelable: true }));
"""


def without_file_system_access(browser):
    """From the next page on, a browser without the File System Access API
    (as Firefox): the id that takes it back."""
    return browser.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {
        'source': 'delete window.showOpenFilePicker; delete Window.prototype.showOpenFilePicker;'})['identifier']


def pick_file(browser):
    def pick(path):
        from selenium.webdriver.common.by import By
        browser.find_element(By.ID, 'open').send_keys(path)
    return pick


def session_open_button(browser, port, golden, site):
    """In a browser without the File System Access API, the file input's
    file, whose name begins like an option: a value edited and the file
    saved with it as a download."""
    script = without_file_system_access(browser)
    try:
        original = chosen_file(browser, 'http://127.0.0.1:%d/index.html' % port, site, '-steel.dat', pick_file(browser))
        check(browser.execute_script("return document.getElementById('choose').hidden"), 'a button of the API')
        _, base = base_file(site)
        type_keys(browser, golden, ['Down'] + edit('7') + ['Escape', BOX_UP, 'y'], LATIN)
        check(original == file_bytes(base), 'the file was not the complete one')
        check_saved(browser, '-steel.dat', file_bytes(with_values(base, {(0, 1): '7'})))
    finally:
        browser.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script})


# The browser's file dialog as the File System Access API gives it, over a
# file of the page's own making: what the page writes back is kept in
# window.writtenBack (null until the writable is closed), or refused.
FILE_HANDLE = """
window.writtenBack = null;
window.showOpenFilePicker = async () => [{
  kind: 'file', name: 'handle.dat',
  getFile: async () => new File([Uint8Array.from(atob(%r), c => c.charCodeAt(0))], 'handle.dat'),
  createWritable: async () => {
    if (%s) throw new DOMException('the user refused', 'NotAllowedError');
    const parts = [];
    return { write: async data => { parts.push(new Uint8Array(data)); },
             close: async () => { window.writtenBack = btoa(String.fromCharCode(...parts.flatMap(p => [...p]))); } };
  },
}];
"""


def session_file_system_access(browser, port, golden, site):
    """Where the browser has the File System Access API, its dialog's file is
    edited and the save written back over it, the same bytes, no download;
    where the writing is refused, the same bytes as a download."""
    _, base = base_file(site)
    for refused in (False, True):
        script = browser.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {
            'source': FILE_HANDLE % (base64.b64encode(file_bytes(base)).decode(), 'true' if refused else 'false')}
        )['identifier']
        try:
            browser.get('http://127.0.0.1:%d/index.html' % port)
            wait_for(browser, "return !document.getElementById('choose').hidden", 'offered its dialog')
            from selenium.webdriver.common.by import By
            browser.find_element(By.ID, 'choose').click()
            wait_for(browser, "const c = document.getElementById('screen');"
                     "return c.dataset.waiting === '1' && Number(c.dataset.frames || 0) > 0", 'waited for a key')
            type_keys(browser, golden, ['Down', 'Down'] + edit('9') + ['Escape', BOX_UP, 'y'], LATIN)
            wanted = file_bytes(with_values(base, {(0, 2): '9'}))
            if refused:
                check_saved(browser, 'handle.dat', wanted)
                continue
            wait_for(browser, "return document.getElementById('screen').dataset.exit !== undefined", 'ended')
            written = browser.execute_script("return window.writtenBack")
            check(written is not None, 'nothing written back')
            check(base64.b64decode(written) == wanted, 'written back: %s' %
                  first_line_difference(base64.b64decode(written), wanted))
            check(browser.execute_script("return document.getElementById('saved') === null"), 'a download too')
        finally:
            browser.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script})


def session_drop(browser, port, golden, site):
    """A file dropped on the page, with a Cyrillic name: saved unchanged."""
    def drop(path):
        browser.execute_script(DROP, os.path.basename(path), base64.b64encode(open(path, 'rb').read()).decode())
    original = chosen_file(browser, 'http://127.0.0.1:%d/index.html' % port, site, 'сталь.dat', drop)
    type_keys(browser, golden, ['Escape', BOX_UP, 'y'], LATIN)
    check_saved(browser, 'сталь.dat', original)


def session_local_folder(browser, port, golden, site):
    """The page opened from a local folder (file:), with no server, in a
    browser without the File System Access API: the file input's file edited
    and saved."""
    script = without_file_system_access(browser)
    try:
        chosen_file(browser, 'file://' + os.path.join(site, 'index.html'), site, 'local.dat', pick_file(browser))
        _, base = base_file(site)
        type_keys(browser, golden, ['End'] + edit('3') + ['Escape', BOX_UP, 'y'], LATIN)
        check_saved(browser, 'local.dat', file_bytes(with_values(base, {(0, 59): '3'})))
    finally:
        browser.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script})


def clipboard(browser, text=None):
    """The browser's clipboard: text put into it, or what it holds."""
    if text is not None:
        done = browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "navigator.clipboard.writeText(arguments[0]).then(() => done(true), e => done(String(e)));", text)
        check(done is True, 'the clipboard took no text: %s' % done)
    return browser.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "navigator.clipboard.readText().then(done, e => done(String(e)));")


def session_clipboard(browser, port, golden, site):
    """The window's clipboard session (no primary selection in a browser):
    numbers as a spreadsheet copies them pasted with Ctrl+V and Shift+Insert,
    text that is no number pasting nothing, Ctrl+C and Ctrl+Insert copying a
    value's file text; the saved bytes those of the keys."""
    browser.execute_cdp_cmd('Browser.grantPermissions', {
        'origin': 'http://127.0.0.1:%d' % port, 'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
    _, base = base_file(site)
    open_page(browser, port, 'data.dat')
    for text, keys in (('1 234,5', ['Return', 'ctrl+v', 'Return']),
                       ('\u22122,5e\u22123\n', ['Down', 'Return', 'shift+Insert', 'Return']),
                       ('12 кг', ['Down', 'Return', 'ctrl+v', 'Escape'])):
        clipboard(browser, text)
        type_keys(browser, golden, keys, LATIN)
        wait_for(browser, WAITING, 'took the paste of %r' % text)
    type_keys(browser, golden, ['Home', 'ctrl+c'], LATIN)
    wait_for(browser, WAITING, 'copied')
    check(clipboard(browser) == '1234.5', 'the clipboard holds %r, not 1234.5' % clipboard(browser))
    type_keys(browser, golden, ['Tab', 'Down', 'ctrl+Insert'], LATIN)
    wait_for(browser, WAITING, 'copied')
    check(clipboard(browser) == '2001', 'the clipboard holds %r, not 2001' % clipboard(browser))
    type_keys(browser, golden, ['Down', 'Return', 'ctrl+v', 'Return', 'Escape', BOX_UP, 'y'], LATIN)
    saved = {(0, 0): '1234.5', (0, 1): '-0.002500000000000000052', (1, 2): '2001'}
    check_saved(browser, 'data.dat', file_bytes(with_values(base, saved)))


def session_alt_let_go_elsewhere(browser, port, golden, site):
    """Alt pressed, then let go while the page had no focus (Alt+Tab): the
    page never sees it go up, and the next keys are plain keys again."""
    _, base = base_file(site)
    open_page(browser, port, 'data.dat')
    browser.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'rawKeyDown', 'code': 'AltLeft', 'key': 'Alt',
                                                       'windowsVirtualKeyCode': 18, 'modifiers': 1})
    type_keys(browser, golden, edit('5') + ['Escape', BOX_UP, 'y'], LATIN)
    check_saved(browser, 'data.dat', file_bytes(with_values(base, {(0, 0): '5'})))


LEAVING = """
const leaving = new Event('beforeunload', { cancelable: true });
window.dispatchEvent(leaving);
return leaving.defaultPrevented;
"""


def session_leave_warning(browser, port, golden, site):
    """The browser asks before the page goes from the journal's first write
    on (the first edit box closed), not while the user only looks (nothing
    would be lost), and no more once the file is saved."""
    _, base = base_file(site)
    open_page(browser, port, 'data.dat')
    type_keys(browser, golden, ['Down', 'Tab', 'Next', 'shift+Tab', 'Home', 'Down'], LATIN)
    wait_for(browser, WAITING, 'waited after the moves')
    check(not browser.execute_script(LEAVING), 'asked before leaving with nothing stored')
    type_keys(browser, golden, edit('4'), LATIN)
    wait_for(browser, WAITING, 'waited after the value')
    check(browser.execute_script(LEAVING), 'not asked before leaving with a value stored')
    type_keys(browser, golden, ['Escape', BOX_UP, 'y'], LATIN)
    check_saved(browser, 'data.dat', file_bytes(with_values(base, {(0, 1): '4'})))
    check(not browser.execute_script(LEAVING), 'still asked before leaving once saved')


def session_two_tabs(browser, port, golden, site):
    """A second tab on the file a first one edits is kept out, as a second
    editor is on a desktop; once the first has saved, it may edit it."""
    _, base = base_file(site)
    open_page(browser, port, 'data.dat')
    first = browser.current_window_handle
    browser.switch_to.new_window('tab')
    fit_viewport(browser)
    browser.get('http://127.0.0.1:%d/index.html?file=data.dat' % port)
    wait_for(browser, "return document.getElementById('screen').dataset.exit !== undefined", 'ended')
    check(browser.execute_script("return document.getElementById('screen').dataset.exit") == 'refused',
          'the second tab edits too')
    check('другой вкладке' in console_text(browser), 'console shows %r' % console_text(browser))
    second = browser.current_window_handle
    browser.switch_to.window(first)
    type_keys(browser, golden, ['Escape', BOX_UP, 'y'], LATIN)
    check_saved(browser, 'data.dat', file_bytes(base))
    browser.switch_to.window(second)
    open_page(browser, port, 'data.dat')
    type_keys(browser, golden, ['Escape', BOX_UP, 'y'], LATIN)
    check_saved(browser, 'data.dat', file_bytes(base))
    browser.close()
    browser.switch_to.window(first)


def renderers(browser):
    """The renderer processes of this browser (below its driver), by their command lines."""
    children = {}
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            fields = open('/proc/%s/stat' % pid).read().rsplit(')', 1)[1].split()
            command = open('/proc/%s/cmdline' % pid, 'rb').read()  # Chromium's children rewrite it as one string
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(pid), command))
    found, below = [], [browser.service.process.pid]
    while below:
        for pid, command in children.get(below.pop(), []):
            below.append(pid)
            if b'--type=renderer' in command:
                found.append(pid)
    return found


def session_journal_after_crash(browser, port, golden, site):
    """Values stored, then the tab's renderer killed: the next visit finds them
    in the browser's storage and asks, as the window does after a crash; yes
    takes them, and the save writes them. The browser it leaves, a new one."""
    _, base = base_file(site)
    open_page(browser, port, 'data.dat')
    type_keys(browser, golden, ['Down'] + edit('7') + ['Tab'] + edit('-2.5'), LATIN)
    wait_for(browser, WAITING, 'waited after the values')
    killed = renderers(browser)
    check(killed, 'no renderer of the page found')
    for pid in killed:
        os.kill(pid, signal.SIGKILL)
    # The browser outlives its renderer and keeps what the page stored; the
    # next visit comes after it closed, in a new one on the same profile.
    browser.quit()
    browser = chromium(PROFILE[0])
    open_page(browser, port, 'data.dat')
    check('data.dat.vormix1-journal.txt' in console_text(browser), 'console shows %r' % console_text(browser))
    got = canvas_colours(browser)
    check(got != load_png(os.path.join(golden, 'loop_start.png')), 'no question about the journal')
    type_keys(browser, golden, ['y', 'Escape', BOX_UP, 'y'], LATIN)
    check_saved(browser, 'data.dat', file_bytes(with_values(base, {(0, 1): '7', (1, 0): '-2.5'})))
    check(not browser.execute_script("return Object.keys(localStorage).some(k => k.startsWith('vormix1:'))"),
          'a journal stays in the browser after the save: %r' % browser.execute_script("return Object.keys(localStorage)"))
    return browser


SESSIONS = [session_picture_steps, session_us_layout, session_ru_layout, session_mouse, session_new_file,
            session_refused_file, session_no_file, session_open_button, session_file_system_access, session_drop, session_local_folder,
            session_clipboard, session_alt_let_go_elsewhere, session_leave_warning, session_two_tabs,
            session_journal_after_crash]


def main():
    page, golden = sys.argv[1], sys.argv[2]
    missing = [tool for tool in ('chromium', 'chromedriver') if shutil.which(tool) is None]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append('python3-selenium')
    if missing:
        print('SKIP: missing ' + ', '.join(missing) + ' (scripts/setup.sh installs them)')
        return SKIPPED
    if not localhost_is_loopback():
        print('SKIP: the name localhost is not 127.0.0.1 here (no "127.0.0.1 localhost" in /etc/hosts), '
              'and chromedriver reaches the browser by that name')
        return SKIPPED
    with tempfile.TemporaryDirectory() as work:
        site = os.path.join(work, 'site')
        shutil.copytree(page, site)
        zeros_file(site, 'zeros.dat')
        server, port = serve(site)
        PROFILE[0] = os.path.join(work, 'profile')
        browser = chromium(PROFILE[0])
        try:
            for session in SESSIONS:
                browser = session(browser, port, golden, site) or browser
        except Failed as failure:
            print('FAIL: %s' % failure)
            return 1
        finally:
            browser.quit()
            server.shutdown()
    print('web: %d passed, 0 failed' % len(SESSIONS))
    return 0


if __name__ == '__main__':
    sys.exit(main())
