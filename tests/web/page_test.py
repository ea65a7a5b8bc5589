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
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
from sessions import check, load_png, zeros_file  # noqa: E402
from xtools import EGA_RGB, SKIPPED, Failed  # noqa: E402

SECONDS = 60  # the most a page may take to load and draw before the test gives up

# The canvas's RGBA as base64, read in the page (a list of 896,000 numbers
# would be slow to hand over).
READ_CANVAS = """
const canvas = document.getElementById('screen');
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
let text = '';
for (let at = 0; at < data.length; at += 8192)
  text += String.fromCharCode.apply(null, data.subarray(at, at + 8192));
return [canvas.width, canvas.height, btoa(text)];
"""


def serve(folder):
    """A static server of folder on a free port of 127.0.0.1, quiet; it and its port."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    Quiet.extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{'.wasm': 'application/wasm'})
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1]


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
    return webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=options)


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
    check((width, height) == (640, 350), 'the canvas is %dx%d, not the page\'s 640x350' % (width, height))
    rgba = base64.b64decode(encoded)
    colour = {rgb + (255,): c for c, rgb in enumerate(EGA_RGB)}
    return [colour.get(tuple(rgba[at:at + 4]), -1) for at in range(0, len(rgba), 4)]


def first_difference(got, wanted):
    for at, (g, w) in enumerate(zip(got, wanted)):
        if g != w:
            return 'pixel (%d, %d) is colour %d, the golden page\'s %d' % (at % 640, at // 640, g, w)
    return 'the sizes differ'


def session_start_page(browser, port, golden):
    """The page opened on a file of zeros shows the start page, as the window does."""
    browser.get('http://127.0.0.1:%d/index.html?file=zeros.dat' % port)
    wait_for(browser, "const c = document.getElementById('screen');"
             "return c.dataset.waiting === '1' && Number(c.dataset.frames || 0) > 0", 'waited for a key')
    got, wanted = canvas_colours(browser), load_png(os.path.join(golden, 'loop_start.png'))
    check(got == wanted, 'the start page: ' + first_difference(got, wanted))
    check(browser.title == 'zeros.dat — vormix1', 'the title is %r' % browser.title)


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
    with tempfile.TemporaryDirectory() as work:
        site = os.path.join(work, 'site')
        shutil.copytree(page, site)
        zeros_file(site, 'zeros.dat')
        server, port = serve(site)
        browser = chromium(os.path.join(work, 'profile'))
        try:
            session_start_page(browser, port, golden)
        except Failed as failure:
            print('FAIL: %s' % failure)
            return 1
        finally:
            browser.quit()
            server.shutdown()
    print('web page: start page as the golden one')
    return 0


if __name__ == '__main__':
    sys.exit(main())
