#!/usr/bin/env python3
"""The window scripts/try.sh opens, looked at from outside as a person would:
the first top-level window of a program on the display, its page compared
with the README's picture of the example (docs/screen.png, whose scaling
smoothed the letters' edges: each pixel taken as its nearest EGA colour, and
at most 1 in 1000 of them may differ: enough to tell the example's start page,
its columns, names, help and cursor, not each digit), then the editor ended
with Esc and y. The capture is kept for a person.

Usage: try_window.py DISPLAY PICTURE.png KEEP.png WAITER_PID [SECONDS]
  WAITER_PID  the process that starts the editor: its end before a window
              shows fails the check at once
  SECONDS     how long install and build may take before the window, 1800 unless given
Status 0 when the window shows the start page of the example and the editor ends."""

import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sessions import EGA_RGB, check, differences, focus, send_keys, unfiltered, wait_picture  # noqa: E402
from xtools import Failed, connect, letterbox  # noqa: E402


def load_rgb_png(path):
    """An 8-bit RGB PNG (no interlace) as its width, height and rows of bytes."""
    data = open(path, 'rb').read()
    check(data[:8] == b'\x89PNG\r\n\x1a\n', path + ' is no PNG')
    at, idat, header = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', data[at + 8:at + 21])
        elif kind == b'IDAT':
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    check(header is not None and header[2:5] == (8, 2, 0) and header[6] == 0, path + ' is not 8-bit RGB')
    w, h = header[:2]
    return w, h, unfiltered(zlib.decompress(idat), h, 3 * w, 3)


def nearest(rgb):
    return min(range(16), key=lambda c: sum((a - b) ** 2 for a, b in zip(rgb, EGA_RGB[c])))


def page_of_picture(path):
    """A picture of the window back at 640x350, sampled as a capture is."""
    w, h, rows = load_rgb_png(path)
    colour = {}
    px, py, pw, ph = letterbox(w, h)
    page = []
    for y in range(350):
        row = rows[py + (2 * y + 1) * ph // 700]
        for x in range(640):
            at = 3 * (px + (2 * x + 1) * pw // 1280)
            rgb = tuple(row[at:at + 3])
            page.append(colour.setdefault(rgb, nearest(rgb)))
    return page


def close_to(picture):
    most = 640 * 350 // 1000

    def wanted(page):
        wrong = differences(page, picture)
        return True if len(wrong) <= most else '%d pixels differ (at most %d may)' % (len(wrong), most)
    return wanted


def first_window(x, waiter, seconds):
    """The first mapped top-level window that names its process."""
    from Xlib import X, error
    pid_atom = x.intern_atom('_NET_WM_PID')
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            os.kill(waiter, 0)
        except ProcessLookupError:
            raise Failed('try.sh ended before its window appeared')
        for child in x.screen().root.query_tree().children:
            try:
                if (child.get_full_property(pid_atom, X.AnyPropertyType) is not None
                        and child.get_attributes().map_state == X.IsViewable):
                    return child
            except error.XError:
                continue
        time.sleep(0.2)
    raise Failed('no window within %d s' % seconds)


def main():
    display, picture, keep, waiter = sys.argv[1:5]
    seconds = int(sys.argv[5]) if len(sys.argv) > 5 else 1800
    try:
        x = connect(display)
        start = time.monotonic()
        window = first_window(x, int(waiter), seconds)
        print('the window showed after %d s' % (time.monotonic() - start))
        wait_picture(window, close_to(page_of_picture(picture)), 30, 'the start page of the example', keep)
        print('its page is the start page of the example')
        focus(x, window)
        send_keys(display, ['Escape', 'y'])
    except Failed as failure:
        print('FAIL: %s' % failure)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
