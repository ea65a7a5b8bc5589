#!/usr/bin/python3
# What a key costs vormix1 over a slow remote X link and on the local display,
# side by side with the bare SDL probe (bench/bare_window.cpp, mode keys), and
# what the ending by SIGTERM costs over the link, with its message box.
# Run by scripts/measure.sh remote; prints Markdown tables and how they were measured.
"""Usage: remote.py VORMIX1 BARE_WINDOW DATA_FILE [options]
  --rates 10,2          link speeds in Mbit/s (default 10,2)
  --sizes 960x720,1440x1080   window sizes over the link (default these two)
  --held 10             link speeds at which Down is also held 1 s (default 10)
  --local 960x720,1440x1080,2880x2160   window sizes measured locally ('' for none)
  --keys 60             keys per local run of processor time
  --render on           off: every Xvfb without the Render extension, so the
                        program scales the picture itself
  --ending 10           link speeds at which the ending by SIGTERM is measured,
                        vormix1 in its X11 window and in SDL's ('' for none)
"""
import asyncio
import json
import mmap
import multiprocessing
import os
import random
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))
from xtools import (BLUE, EGA_RGB, Failed, children, connect, die_with_parent, end_on_signals, letterbox,
                    listen_as_display, peak_kib, program_env, run_tool, spawn, start_xvfb, stop, stop_all,
                    wait_bounded, wait_window)

DELAY = 0.020          # s each way on the link
PIECE = 16384          # bytes read from a side at once
PACKET = 1448          # bytes of one packet on the link (a TCP segment's payload over Ethernet)
QUIET = 0.3            # s without a change of the picture (and of traffic) that counts as settled
KEY_LIMIT = 60         # s at most for one key to settle
START_LIMIT = 90       # s at most for the first frame, over the link too
HELD_LIMIT = 150       # s at most for the held key to settle
WORKER_LIMIT = 420     # s at most for one worker, whatever it waits for
ENDING_LIMIT = 30      # s at most from SIGTERM until the box is mapped or the process ended
ENDING_DISPLAYS = range(151, 200)  # display numbers of the ending's Xvfb and link, clear of fixed ones below
HELD_RATE = 30         # keys a second while Down is held
REQUESTS = 1000        # bytes a key may spend on X requests beyond its pixels
START_WAITS = 15       # waits on the display the start may take before the first frame
EGA_BLUE = EGA_RGB[BLUE][0] << 16 | EGA_RGB[BLUE][1] << 8 | EGA_RGB[BLUE][2]  # as Xvfb stores a pixel
# Xvfb screens on which the program opens the window size asked for; any
# other size opens smaller and is resized to it (no window manager: taken as asked).
SCREEN_FOR = {(960, 720): (1280, 1024), (1280, 960): (1600, 1200), (2880, 2160): (3200, 2400)}
# The keys measured over the link, in this order; None: a key that only leads on.
# The first fake key of xdotool switches the server's keyboard device, and the
# program then fetches the keyboard map again (11 KB back from the display),
# which a person's own keyboard never makes it do: a lone Shift, which the
# editor ignores, takes that switch before anything is measured.
REMOTE_KEYS = [
    (None, 'shift'),
    ('Down', 'Down'), ('PgDn', 'Next'), ('Tab', 'Tab'),
    ('Enter (the edit box opens)', 'Return'), ('a digit in the edit box', '5'),
    (None, 'Escape'),
    ('Esc (the exit box opens)', 'Escape'),
]

NO_RENDER = 'VORMIX1_REMOTE_NO_RENDER'  # set for the workers by --render off


# ---- Processes -------------------------------------------------------------------------------

def cpu_ns(pid):
    """Processor time of every thread of the process so far, in ns (the scheduler's own count)."""
    total = 0
    for task in os.listdir('/proc/%d/task' % pid):
        try:
            total += int(open('/proc/%d/task/%s/schedstat' % (pid, task)).read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that just ended
    return total


# ---- The X server and its framebuffer file ----------------------------------------------------

def private_display(work, size, shm):
    """A private Xvfb for a window of that size, its framebuffer in work, the US
    layout: its display number, the framebuffer and a connection to it."""
    display = start_xvfb(work, '%dx%dx24' % SCREEN_FOR.get(size, size), shm=shm, fbdir=work,
                         render=not os.environ.get(NO_RENDER))[1]
    run_tool(['setxkbmap', '-display', display, 'us'])
    return int(display[1:]), open_framebuffer(work), connect(display)


def open_framebuffer(work):
    """The screen's pixels as Xvfb keeps them: an XWD file, mapped read-only."""
    f = open(os.path.join(work, 'Xvfb_screen0'), 'rb')
    data = mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ)
    header = struct.unpack('>25I', data[:100])
    header_size, width, height, bits, line = header[0], header[4], header[5], header[11], header[12]
    if bits != 32:
        raise Failed('Xvfb framebuffer with %d bits a pixel; 32 expected' % bits)
    return {'map': data, 'at': header_size + 12 * header[19], 'line': line, 'w': width, 'h': height}


def rows(fb, top, count):
    """A copy of whole lines of the screen."""
    start = fb['at'] + fb['line'] * top
    return fb['map'][start:start + fb['line'] * count]


def pixel(fb, x, y):
    at = fb['at'] + fb['line'] * y + 4 * x
    return struct.unpack('<I', fb['map'][at:at + 4])[0] & 0xFFFFFF


def centre_blue(fb):
    """Whether most of 16x16 pixels at the screen's centre are the page's blue."""
    cx, cy = fb['w'] // 2 - 8, fb['h'] // 2 - 8
    return sum(pixel(fb, cx + i, cy + j) == EGA_BLUE for i in range(0, 16, 2) for j in range(0, 16, 2)) > 32


def window_rect(x, window):
    g = window.get_geometry()
    at = x.screen().root.translate_coords(window, 0, 0)
    return at.x, at.y, g.width, g.height


def place(x, window, size):
    """Focus on the window, moved to the corner and resized to size when it opened otherwise."""
    from Xlib import X
    if window_rect(x, window)[2:] != size:
        window.configure(x=0, y=0, width=size[0], height=size[1])
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    x.sync()


def key(number, keysyms, delay_ms=12):
    """xdotool straight to the X server (never through the link)."""
    return spawn(['xdotool', 'key', '--delay', str(delay_ms)] + keysyms,
                 env=dict(os.environ, DISPLAY=':%d' % number), stdout=subprocess.DEVNULL)


def reap(process, limit=20):
    wait_bounded(process, limit)


# ---- The link: a byte-counting, bandwidth-limited, delaying TCP proxy -------------------------

TO_SERVER, TO_CLIENT, HELD, LAST, WAITS, CONNECTIONS = range(6)  # the link's counts, shared with its process


def new_link(rate_mbit):
    """Bytes delivered each way, bytes read but not yet delivered, when a byte
    last moved, and the waits on the display (a reply read after a request,
    each a round trip) and the connections opened: counted by the proxy's
    process, read by this one."""
    counts = multiprocessing.RawArray('d', 6)
    counts[LAST] = time.monotonic()
    return {'rate': rate_mbit * 1e6 / 8, 'counts': counts}


def send_on_wire(link, wire, data, now):
    """A strict limit: the link sends one packet after the other, each taking its
    size over the rate, with nothing saved up while it was idle; each packet
    arrives DELAY after its last byte went. The packets with their arrival times."""
    at = max(now, wire[0])
    packets = []
    for start in range(0, len(data), PACKET):
        packet = data[start:start + PACKET]
        at += len(packet) / link['rate']
        packets.append((at + DELAY, packet))
    wire[0] = at
    return packets


async def deliver(link, direction, line, writer):
    """What was read goes out when due; once the receiver has gone (a client that
    closes as soon as the first bytes of a reply arrive) the rest is dropped, as
    the link would, and no longer counts as held."""
    loop = asyncio.get_running_loop()
    gone = False
    while True:
        item = await line.get()
        if item is None:
            break
        due, data = item
        counts = link['counts']
        if not gone:
            if due > loop.time():
                await asyncio.sleep(due - loop.time())
            try:
                writer.write(data)
                await writer.drain()
                counts[direction] += len(data)
            except ConnectionError:
                gone = True
        counts[HELD] -= len(data)
        counts[LAST] = time.monotonic()
    writer.close()


async def pump(link, direction, wire, reader, writer, turn):
    """One direction: a piece read goes on the wire, and the next is read once the
    wire has sent it, as a sender waits on a full link."""
    loop = asyncio.get_running_loop()
    line = asyncio.Queue()
    delivering = asyncio.ensure_future(deliver(link, direction, line, writer))
    try:
        while True:
            data = await reader.read(PIECE)
            if not data:
                break
            link['counts'][HELD] += len(data)
            link['counts'][LAST] = time.monotonic()
            if direction == TO_CLIENT and turn[0] == TO_SERVER:
                link['counts'][WAITS] += 1
            turn[0] = direction
            for packet in send_on_wire(link, wire, data, loop.time()):
                line.put_nowait(packet)
            if wire[0] > loop.time():
                await asyncio.sleep(wire[0] - loop.time())
    except ConnectionError:
        pass
    line.put_nowait(None)
    await delivering


def run_link(link, listening, server_path):
    """The proxy, 127.0.0.1:6000+M to the X server's local socket; one wire (the
    time it is busy until) for each direction, whatever the connections."""
    die_with_parent()
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # ended by its parent alone
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    wires = {TO_SERVER: [0.0], TO_CLIENT: [0.0]}
    turn = [None]  # the direction read last, whatever the connection

    async def connection(client_reader, client_writer):
        link['counts'][CONNECTIONS] += 1
        server_reader, server_writer = await asyncio.open_unix_connection(server_path)
        await asyncio.gather(pump(link, TO_SERVER, wires[TO_SERVER], client_reader, server_writer, turn),
                             pump(link, TO_CLIENT, wires[TO_CLIENT], server_reader, client_writer, turn),
                             return_exceptions=True)

    async def serve():
        server = await asyncio.start_server(connection, sock=listening)
        async with server:
            await server.serve_forever()
    asyncio.run(serve())


def start_link(link, listening, server_path):
    """The proxy in a process of its own, so that polling the picture never holds it up."""
    process = multiprocessing.get_context('fork').Process(target=run_link, args=(link, listening, server_path),
                                                          daemon=True)
    process.start()
    listening.close()
    link['process'] = process


def stop_link(link):
    process = link.get('process')
    if process is not None and process.is_alive():
        process.terminate()
        process.join(5)
        if process.is_alive():
            process.kill()
            process.join(5)


def link_quiet(link, now):
    return link is None or (link['counts'][HELD] == 0 and now - link['counts'][LAST] >= QUIET)


# ---- Watching the picture -----------------------------------------------------------------------

def watch(fb, region, before, started, limit, link=None, least=0.0):
    """Polls the picture from started until it and the link have been still for
    QUIET: seconds to the first change and to the last (the final picture first
    shown), the final picture, and whether the limit ran out first."""
    top, count = region
    last, first, changed = before, None, None
    while True:
        now = time.monotonic()
        current = rows(fb, top, count)
        if current != last:
            last, changed = current, now
            if first is None and current != before:
                first = now
        still_since = changed if changed is not None else started
        if now - started >= least and now - still_since >= QUIET and link_quiet(link, now):
            timed_out = False
            break
        if now - started > limit:
            timed_out = True
            break
        time.sleep(0.002)
    return (None if first is None else first - started, None if changed is None else changed - started,
            last, timed_out)


def page_samples(fb, picture, win):
    """The picture at the centre of each of the 640x350 page pixels."""
    wx, wy, w, h = win
    px, py, pw, ph = letterbox(w, h)
    pixels = memoryview(picture).cast('I')
    per_line = fb['line'] // 4
    columns = [wx + px + (2 * x + 1) * pw // 1280 for x in range(640)]
    samples = []
    for y in range(350):
        base = per_line * (wy + py + (2 * y + 1) * ph // 700)
        samples.extend(pixels[base + c] for c in columns)
    return samples


def changed_page_pixels(fb, before, after, win):
    a, b = page_samples(fb, before, win), page_samples(fb, after, win)
    return sum(1 for p, q in zip(a, b) if p != q)


def changed_rects(fb, before, after, win):
    """The changed window pixels as rectangles: runs of changed lines, each as
    wide as its changes; one bounding box when there would be more than 16."""
    wx, wy, w, h = win
    per_line = fb['line'] // 4
    one, two = memoryview(before).cast('I'), memoryview(after).cast('I')
    spans = []
    for y in range(h):
        base = per_line * y + wx
        if one[base:base + w] == two[base:base + w]:
            continue
        xs = [x for x in range(w) if one[base + x] != two[base + x]]
        spans.append((y, xs[0], xs[-1]))
    rects = []
    for y, x1, x2 in spans:
        if rects and rects[-1][1] + rects[-1][3] == y:
            r = rects[-1]
            left, right = min(r[0], x1), max(r[0] + r[2] - 1, x2)
            rects[-1] = [left, r[1], right - left + 1, r[3] + 1]
        else:
            rects.append([x1, y, x2 - x1 + 1, 1])
    if len(rects) > 16:
        left, right = min(r[0] for r in rects), max(r[0] + r[2] for r in rects)
        rects = [[left, rects[0][1], right - left, rects[-1][1] + rects[-1][3] - rects[0][1]]]
    return rects


# ---- Over the link ------------------------------------------------------------------------------

def copy_data(data, work):
    path = os.path.join(work, 'data.dat')
    shutil.copyfile(data, path)
    return path


def start_over_link(binary, data, work, number, link, link_display, x, size, fb):
    """vormix1 through the link, placed and settled: the window rect and the start figures."""
    env = program_env('127.0.0.1:%d' % link_display, work)
    blank = rows(fb, 0, fb['h'])
    started = time.monotonic()
    program = spawn([binary, copy_data(data, work)], cwd=work, env=env, stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(work, 'vormix1.log'), 'wb'))
    window = wait_window(x, program, START_LIMIT)
    place(x, window, size)
    _, settled, _, timed_out = watch(fb, (0, fb['h']), blank, started, START_LIMIT, link, least=1.0)
    if timed_out:
        sys.exit('vormix1: the first frame did not settle within %d s over the link' % START_LIMIT)
    win = window_rect(x, window)
    if win[2:] != size:
        sys.exit('the window is %dx%d, not %dx%d' % (win[2], win[3], size[0], size[1]))
    return program, window, win, settled


def measure_key(fb, number, keysyms, link, win):
    region = (win[1], win[3])
    before = rows(fb, *region)
    sent = (link['counts'][TO_SERVER], link['counts'][TO_CLIENT])
    started = time.monotonic()
    press = key(number, keysyms)
    first, settled, after, timed_out = watch(fb, region, before, started, KEY_LIMIT, link, least=0.3)
    reap(press)
    whole_before, whole_after = pad(fb, before, win), pad(fb, after, win)
    return {'to_display': int(link['counts'][TO_SERVER] - sent[0]),
            'from_display': int(link['counts'][TO_CLIENT] - sent[1]),
            'first_ms': ms(first), 'settled_ms': ms(settled), 'timed_out': timed_out,
            'page_pixels': changed_page_pixels(fb, whole_before, whole_after, win)}


def pad(fb, lines, win):
    """Window lines back in their place on the whole screen, for the page sampling."""
    return bytes(fb['line'] * win[1]) + lines + bytes(fb['line'] * (fb['h'] - win[1] - win[3]))


def ms(seconds):
    return None if seconds is None else round(seconds * 1000, 1)


def measure_held(fb, number, link, win):
    """Down HELD_RATE times in one second; from the last key until the picture settles."""
    region = (win[1], win[3])
    before = rows(fb, *region)
    sent = link['counts'][TO_SERVER]
    start = time.monotonic()
    presses = []
    for i in range(HELD_RATE):
        wait = start + i / HELD_RATE - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        last_key = time.monotonic()
        presses.append(key(number, ['Down'], 0))
    _, settled, after, timed_out = watch(fb, region, before, last_key, HELD_LIMIT, link, least=0.3)
    for p in presses:
        reap(p)
    return {'to_display': int(link['counts'][TO_SERVER] - sent), 'settled_ms': ms(settled), 'timed_out': timed_out,
            'changed': after != before}


def start_other(argv, work, link, link_display, x, fb, extra_env=None):
    """Another program's start through the link, beside vormix1's: until its
    picture settles, and its waits on the display."""
    env = dict(program_env('127.0.0.1:%d' % link_display, work), **(extra_env or {}))
    watch(fb, (0, fb['h']), rows(fb, 0, fb['h']), time.monotonic(), 10, link, least=0.5)
    before, waits, sent = rows(fb, 0, fb['h']), link['counts'][WAITS], link['counts'][TO_SERVER]
    started = time.monotonic()
    program = spawn(argv, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_window(x, program, START_LIMIT)
    _, settled, _, timed_out = watch(fb, (0, fb['h']), before, started, START_LIMIT, link, least=1.0)
    stop(program)
    return {'ms': None if timed_out else ms(settled), 'waits': int(link['counts'][WAITS] - waits),
            'bytes': int(link['counts'][TO_SERVER] - sent)}


def remote_worker(binary, bare, data, rate, size, held):
    work, link = tempfile.mkdtemp(prefix='vormix1-remote-'), None
    try:
        number, fb, x = private_display(work, size, shm=False)
        link = new_link(rate)
        listening, link_display = listen_as_display(random.sample(range(20, 100), 80), 4, 256 * 1024)
        start_link(link, listening, '/tmp/.X11-unix/X%d' % number)
        program, window, win, settled = start_over_link(binary, data, work, number, link, link_display, x, size, fb)
        result = {'rate': rate, 'size': size, 'start_ms': ms(settled), 'start_bytes': int(link['counts'][TO_SERVER]),
                  'start_waits': int(link['counts'][WAITS]), 'keys': []}
        for name, keysyms in REMOTE_KEYS:
            figures = measure_key(fb, number, [keysyms], link, win)
            if name is not None:
                result['keys'].append(dict(figures, key=name))
        if held:
            measure_key(fb, number, ['n'], link, win)  # leaves the exit box
            result['held'] = measure_held(fb, number, link, win)
        if program.poll() is not None:
            sys.exit('vormix1 ended with status %d during the keys' % program.returncode)
        stop(program)
        result['others'] = [dict(start_other(argv, work, link, link_display, x, fb, env), name=name)
                            for name, argv, env in (
                                ('vormix1 in the SDL window (VORMIX1_DISPLAY=sdl)', [binary, copy_data(data, work)],
                                 {'VORMIX1_DISPLAY': 'sdl'}),
                                ('bare SDL2 window', [bare, str(size[0]), str(size[1]), 'surface'], None),
                                ('xterm', ['xterm', '-e', 'sleep', '60'], None))]
        print(json.dumps(result), flush=True)
    finally:
        stop_all()
        if link is not None:
            stop_link(link)
        shutil.rmtree(work, ignore_errors=True)


# ---- The ending by SIGTERM over the link ---------------------------------------------------------

def numbered_display(work, screen):
    """A private Xvfb as private_display's, but on the first free number of
    ENDING_DISPLAYS rather than the lowest free one, which other runs may want
    by number: the number, the framebuffer and a connection to it."""
    import select
    extensions = ['-extension', 'MIT-SHM'] + (['-extension', 'RENDER'] if os.environ.get(NO_RENDER) else [])
    for n in ENDING_DISPLAYS:
        if os.path.exists('/tmp/.X%d-lock' % n) or os.path.exists('/tmp/.X11-unix/X%d' % n):
            continue
        # Xvfb writes the number once it takes clients, and nothing when another
        # server took the number meanwhile (it then ends).
        read_end, write_end = os.pipe()
        log = open(os.path.join(work, 'xvfb.log'), 'wb')
        server = spawn(['Xvfb', ':%d' % n, '-displayfd', str(write_end), '-screen', '0', screen, '-noreset',
                        '-br', '-nolisten', 'tcp', '-fbdir', work] + extensions,
                       pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        ready = select.select([read_end], [], [], 20)[0] and os.read(read_end, 16).strip() == b'%d' % n
        os.close(read_end)
        if ready:
            run_tool(['setxkbmap', '-display', ':%d' % n, 'us'])
            return n, open_framebuffer(work), connect(':%d' % n)
        stop(server)
    raise Failed('no free display number from :%d to :%d' % (ENDING_DISPLAYS[0], ENDING_DISPLAYS[-1]))


def viewable_windows(x):
    """The top-level windows shown now (no window manager: the root's children)."""
    from Xlib import X, error
    shown = set()
    for child in x.screen().root.query_tree().children:
        try:
            if child.get_attributes().map_state == X.IsViewable:
                shown.add(child.id)
        except error.XError:
            continue  # gone meanwhile
    return shown


def measure_ending(binary, data, work, link, link_display, x, fb, display_env):
    """vormix1 started through the link with no terminal on its standard streams
    and settled, then SIGTERM: what the link carries from the signal until it
    and the picture are quiet again, and the time until the box is mapped (or
    the process ended without one)."""
    env = program_env('127.0.0.1:%d' % link_display, work)
    env.pop('VORMIX1_DISPLAY', None)
    env.update(display_env)
    blank, counts = rows(fb, 0, fb['h']), link['counts']
    started = time.monotonic()
    program = spawn([binary, copy_data(data, work)], cwd=work, env=env, stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(work, 'ending.log'), 'wb'))
    wait_window(x, program, START_LIMIT)
    if watch(fb, (0, fb['h']), blank, started, START_LIMIT, link, least=1.0)[3]:
        raise Failed('vormix1: the first frame did not settle within %d s over the link' % START_LIMIT)
    shown = viewable_windows(x)
    before = [counts[i] for i in (TO_SERVER, TO_CLIENT, WAITS, CONNECTIONS)]
    signalled = time.monotonic()
    program.send_signal(signal.SIGTERM)
    box = False
    while time.monotonic() - signalled < ENDING_LIMIT and program.poll() is None and not box:
        box = bool(viewable_windows(x) - shown)
        time.sleep(0.002)
    until = time.monotonic() - signalled
    watch(fb, (0, fb['h']), rows(fb, 0, fb['h']), time.monotonic(), ENDING_LIMIT, link, least=0.5)
    after = [counts[i] for i in (TO_SERVER, TO_CLIENT, WAITS, CONNECTIONS)]
    ended = program.poll()
    stop(program, 3)  # the box is left unanswered
    return {'to_display': int(after[0] - before[0]), 'from_display': int(after[1] - before[1]),
            'waits': int(after[2] - before[2]), 'connections': int(after[3] - before[3]),
            'box': box, 'until_ms': ms(until) if box or ended is not None else None,
            'status': ended}


ENDING_PROGRAMS = (('vormix1 in its X11 window', {}), ('vormix1 in SDL\'s window (VORMIX1_DISPLAY=sdl)',
                                                       {'VORMIX1_DISPLAY': 'sdl'}))


def ending_worker(binary, data, rate, size):
    work, link = tempfile.mkdtemp(prefix='vormix1-ending-'), None
    try:
        number, fb, x = numbered_display(work, '%dx%dx24' % SCREEN_FOR.get(size, size))
        link = new_link(rate)
        listening, link_display = listen_as_display(random.sample(ENDING_DISPLAYS, len(ENDING_DISPLAYS)), 4,
                                                    256 * 1024)
        start_link(link, listening, '/tmp/.X11-unix/X%d' % number)
        endings = [dict(measure_ending(binary, data, work, link, link_display, x, fb, env), name=name)
                   for name, env in ENDING_PROGRAMS]
        print(json.dumps({'rate': rate, 'endings': endings}), flush=True)
    finally:
        stop_all()
        if link is not None:
            stop_link(link)
        shutil.rmtree(work, ignore_errors=True)


# ---- Locally ------------------------------------------------------------------------------------

def start_local(argv, work, number, x, size, fb):
    """Started on the local display, placed: the process, its window rect, ms to the first frame."""
    env = program_env(':%d' % number, work)
    started = time.monotonic()
    program = spawn(argv, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not centre_blue(fb):
        if time.monotonic() - started > START_LIMIT or program.poll() is not None:
            sys.exit('%s: no first frame within %d s (status %s)' % (argv[0], START_LIMIT, program.poll()))
        time.sleep(0.001)
    first_frame = time.monotonic() - started
    window = wait_window(x, program, START_LIMIT)
    place(x, window, size)
    watch(fb, (0, fb['h']), rows(fb, 0, fb['h']), time.monotonic(), START_LIMIT, least=0.2)
    return program, window_rect(x, window), first_frame


def first_frames(argv, work, number, x, size, fb, starts):
    times = []
    for _ in range(starts):
        program, _, seconds = start_local(argv, work, number, x, size, fb)
        times.append(seconds * 1000)
        stop(program)
        watch(fb, (0, fb['h']), rows(fb, 0, fb['h']), time.monotonic(), 10, least=0.1)
    return statistics.median(times)


def processor_per_key(program, number, fb, win, keys):
    """Down and Up in turn, 50 ms apart: the processor time of the process per key."""
    before = cpu_ns(program.pid)
    reap(key(number, ['Down', 'Up'] * (keys // 2), 50), 60)
    watch(fb, (win[1], win[3]), rows(fb, win[1], win[3]), time.monotonic(), 30)
    return (cpu_ns(program.pid) - before) / 1e6 / (keys // 2 * 2)


def processor_per_expose(program, x, fb, win, count):
    """A window mapped over the whole of the program's and taken away again, 100 ms
    apart: the processor time per full present that the exposure asks for."""
    from Xlib import X
    root = x.screen().root
    before = cpu_ns(program.pid)
    for _ in range(count):
        cover = root.create_window(win[0], win[1], win[2], win[3], 0, x.screen().root_depth,
                                   override_redirect=True, background_pixel=x.screen().black_pixel)
        cover.map()
        x.sync()
        time.sleep(0.02)
        cover.destroy()
        x.sync()
        time.sleep(0.08)
    watch(fb, (win[1], win[3]), rows(fb, win[1], win[3]), time.monotonic(), 30)
    return (cpu_ns(program.pid) - before) / 1e6 / count


def local_run(argv, work, number, x, size, fb, keys, find_rects=False):
    program, win, _ = start_local(argv, work, number, x, size, fb)
    rects = None
    if find_rects:  # what one Down changes, for the probe's present of the same area
        region = (win[1], win[3])
        before = rows(fb, *region)
        reap(key(number, ['Down']))
        after = watch(fb, region, before, time.monotonic(), KEY_LIMIT, least=0.2)[2]
        rects = changed_rects(fb, before, after, win)
        reap(key(number, ['Up']))
        watch(fb, region, after, time.monotonic(), KEY_LIMIT, least=0.2)
    per_key = processor_per_key(program, number, fb, win, keys)
    per_expose = processor_per_expose(program, x, fb, win, max(2, keys // 3))
    figures = {'cpu_ms': round(per_key, 3), 'expose_ms': round(per_expose, 3), 'peak_kib': peak_kib(program.pid)}
    if program.poll() is not None:
        sys.exit('%s ended with status %d during the keys' % (argv[0], program.returncode))
    stop(program)
    return figures, rects, win


def local_worker(binary, bare, data, size, keys, starts=5):
    work = tempfile.mkdtemp(prefix='vormix1-local-')
    try:
        number, fb, x = private_display(work, size, shm=True)
        vormix1 = [binary, copy_data(data, work)]
        mine, rects, win = local_run(vormix1, work, number, x, size, fb, keys, find_rects=True)
        start_size = opening_size(binary, data, work, number, x, fb)
        probe = [bare, str(start_size[0]), str(start_size[1])]
        full, _, _ = local_run(probe + ['keys'], work, number, x, size, fb, keys)
        area, _, _ = local_run(probe + ['keys'] + ['%d,%d,%d,%d' % tuple(r) for r in rects], work, number, x,
                               size, fb, keys)
        mine['first_ms'] = first_frames(vormix1, work, number, x, size, fb, starts)
        full['first_ms'] = first_frames(probe + ['surface'], work, number, x, size, fb, starts)
        result = {'size': size, 'opened': start_size, 'vormix1': mine, 'probe_full': full, 'probe_area': area,
                  'rects': rects, 'rect_pixels': sum(r[2] * r[3] for r in rects)}
        print(json.dumps(result), flush=True)
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


def opening_size(binary, data, work, number, x, fb):
    """The size vormix1's window opens at on this screen, before any resize."""
    env = program_env(':%d' % number, work)
    program = spawn([binary, copy_data(data, work)], cwd=work, env=env, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    size = tuple(window_rect(x, wait_window(x, program, START_LIMIT))[2:])
    stop(program)
    return size


# ---- The run as a whole -------------------------------------------------------------------------

def sizes(text):
    return [tuple(int(n) for n in s.split('x')) for s in text.split(',') if s]


def options(argv):
    wanted = {'--rates': '10,2', '--sizes': '960x720,1440x1080', '--held': '10',
              '--local': '960x720,1440x1080,2880x2160', '--keys': '60', '--render': 'on', '--ending': '10'}
    at = 0
    while at < len(argv):
        if argv[at] not in wanted or at + 1 >= len(argv):
            sys.exit(__doc__)
        wanted[argv[at]] = argv[at + 1]
        at += 2
    if wanted['--render'] not in ('on', 'off'):
        sys.exit(__doc__)
    if wanted['--render'] == 'off':
        os.environ[NO_RENDER] = '1'
    return {'rates': [float(r) for r in wanted['--rates'].split(',') if r],
            'sizes': sizes(wanted['--sizes']), 'held': [float(r) for r in wanted['--held'].split(',') if r],
            'local': sizes(wanted['--local']), 'keys': max(2, int(wanted['--keys'])),
            'ending': [float(r) for r in wanted['--ending'].split(',') if r]}


def run_worker(args):
    """The figures of one worker (a process of its own, so each has its own X server
    and link), or None with its error text."""
    child = spawn([sys.executable, os.path.abspath(__file__), 'worker'] + args, stdout=subprocess.PIPE,
                  stderr=subprocess.PIPE)
    return child


def collect(child, label, deadline):
    try:
        out, err = child.communicate(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        stop(child, 30)
        print('%s: no figures within its time limit' % label, file=sys.stderr)
        return None
    children.remove(child)
    if child.returncode != 0 or not out.strip():
        print('%s: failed: %s' % (label, err.decode(errors='replace').strip()[-2000:]), file=sys.stderr)
        return None
    return json.loads(out.decode().strip().splitlines()[-1])


def number(n):
    return '{:,}'.format(n)


def seconds(value, timed_out=False, limit=KEY_LIMIT):
    if timed_out:
        return 'over %d s' % limit
    if value is None:
        return 'no change'
    if value == float('inf'):
        return 'no final picture within the limit'
    return '%.0f ms' % value if value < 1000 else '%.1f s' % (value / 1000)


def remote_table(results):
    lines = ['| link | window | key | bytes to the display | bytes from it | page pixels changed '
             '| first change | final picture |', '|---|---|---|---|---|---|---|---|']
    for r in results:
        link, window = '%g Mbit/s' % r['rate'], '%d×%d' % tuple(r['size'])
        lines.append('| %s | %s | start to first frame (%d waits on the display) | %s | | | | %s |'
                     % (link, window, r['start_waits'], number(r['start_bytes']),
                        seconds(r['start_ms'], limit=START_LIMIT)))
        for o in r.get('others', []):
            lines.append('| %s | %s | beside it: %s, start (%d waits on the display) | %s | | | | %s |'
                         % (link, window, o['name'], o['waits'], number(o['bytes']),
                            seconds(o['ms'], o['ms'] is None, START_LIMIT)))
        for k in r['keys']:
            lines.append('| %s | %s | %s | %s | %s | %s | %s | %s |'
                         % (link, window, k['key'], number(k['to_display']), number(k['from_display']),
                            number(k['page_pixels']), seconds(k['first_ms'], k['timed_out']),
                            seconds(k['settled_ms'], k['timed_out'])))
        if 'held' in r:
            h = r['held']
            lines.append('| %s | %s | Down held 1 s, %d a second | %s | | | | %s after the last key |'
                         % (link, window, HELD_RATE, number(h['to_display']),
                            seconds(h['settled_ms'], h['timed_out'], HELD_LIMIT)))
    return '\n'.join(lines)


def ratio(mine, base):
    return '%.2f×' % (mine / base) if base else '—'


def local_table(results):
    lines = ['| window | program | processor time per key | per full present (an Expose) | peak memory '
             '| start to first frame |', '|---|---|---|---|---|---|']
    for r in results:
        window = '%d×%d' % tuple(r['size'])
        if tuple(r['opened']) != tuple(r['size']):
            window += ' (opens at %d×%d, resized)' % tuple(r['opened'])
        mine, full, area = r['vormix1'], r['probe_full'], r['probe_area']
        lines.append('| %s | bare SDL probe, whole window each key | %.2f ms | %.2f ms | %.1f MiB | %.1f ms |'
                     % (window, full['cpu_ms'], full['expose_ms'], full['peak_kib'] / 1024, full['first_ms']))
        lines.append('| | bare SDL probe, only Down\'s changed rectangles each key (%d of them, %s pixels) | %.2f ms '
                     '| | | |' % (len(r['rects']), number(r['rect_pixels']), area['cpu_ms']))
        lines.append('| | **vormix1** | **%.2f ms** (%s the probe\'s same area, %s its whole window) '
                     '| **%.2f ms** (%s) | **%.1f MiB** (%s) | **%.1f ms** (%s) |'
                     % (mine['cpu_ms'], ratio(mine['cpu_ms'], area['cpu_ms']), ratio(mine['cpu_ms'], full['cpu_ms']),
                        mine['expose_ms'], ratio(mine['expose_ms'], full['expose_ms']), mine['peak_kib'] / 1024,
                        ratio(mine['peak_kib'], full['peak_kib']), mine['first_ms'],
                        ratio(mine['first_ms'], full['first_ms'])))
    return '\n'.join(lines)


def verdict(met):
    return 'met' if met else 'NOT MET'


def goal_lines(remote, local):
    """The figures against the goals, the worst case of each."""
    lines = []
    keys = [(r, k) for r in remote for k in r['keys']]
    for name, limit in (('a digit in the edit box', 1000), ('Down', 100000)):
        worst = max((k['to_display'] for _, k in keys if k['key'] == name), default=None)
        if worst is not None:
            lines.append('- %s: at most %s bytes to the display (goal under %s): %s'
                         % (name, number(worst), number(limit), verdict(worst < limit)))
    over = [(k['to_display'] / (8 * k['page_pixels'] + REQUESTS), k) for _, k in keys if k['page_pixels']]
    if over:
        worst, k = max(over, key=lambda pair: pair[0])
        lines.append('- bytes per key within 2 × 4 bytes a changed page pixel + %s bytes of requests: worst %s, '
                     '%s bytes for %s page pixels (%.0f× that): %s'
                     % (number(REQUESTS), k['key'], number(k['to_display']), number(k['page_pixels']), worst,
                        verdict(worst <= 1)))
    for r in (r for r in remote if r['rate'] == 10):
        lines.append('- %g Mbit/s, %d×%d: start to first frame %s with %d waits on the display (goal within 1 s, '
                     'at most 15 waits): %s' % (r['rate'], r['size'][0], r['size'][1],
                                                seconds(r['start_ms'], limit=START_LIMIT), r['start_waits'],
                                                verdict(r['start_ms'] is not None and r['start_ms'] <= 1000 and
                                                        r['start_waits'] <= START_WAITS)))
    fast = [(r, k) for r, k in keys if r['rate'] == 10]
    for name, field, limit, what in (('a digit in the edit box', 'first_ms', 100, 'echo'),
                                     ('Down', 'settled_ms', 200, 'final picture')):
        worst = [k[field] if not k['timed_out'] and k[field] is not None else float('inf')
                 for _, k in fast if k['key'] == name]
        if worst:
            lines.append('- 10 Mbit/s, %s: %s within %s (goal %d ms): %s'
                         % (name, what, seconds(max(worst)), limit, verdict(max(worst) <= limit)))
    held = [r['held'] for r in remote if r['rate'] == 10 and 'held' in r]
    if held:
        worst = max(h['settled_ms'] if not h['timed_out'] and h['settled_ms'] is not None else float('inf')
                    for h in held)
        lines.append('- 10 Mbit/s, Down held: settles %s after the last key (goal 200 ms): %s'
                     % (seconds(worst), verdict(worst <= 200)))
    for what, field, probe, limit in (('processor time per key against the probe\'s same area', 'cpu_ms',
                                       'probe_area', 1.2),
                                      ('a full present against the probe\'s', 'expose_ms', 'probe_full', 1.2),
                                      ('peak memory against the probe', 'peak_kib', 'probe_full', 1.2),
                                      ('start to first frame against the probe', 'first_ms', 'probe_full', 1.1)):
        ratios = [r['vormix1'][field] / r[probe][field] for r in local if r[probe][field]]
        if ratios:
            lines.append('- locally, %s: up to %.2f× (goal %.1f×): %s'
                         % (what, max(ratios), limit, verdict(max(ratios) <= limit)))
    return lines


METHOD = """How it was measured: each link speed and window size has a private Xvfb
(its own display number from -displayfd, no TCP, MIT-SHM off, framebuffer in
an XWD file) and a proxy of this script on 127.0.0.1:6000+M that passes the X
connection to Xvfb's local socket, counts the bytes each way and sends each
direction strictly at the rate, one packet of up to 1,448 bytes after the
other with nothing saved up while idle, each arriving 20 ms after its last
byte went; a wait on the display is a reply read after a request, one round
trip. vormix1 (Release) reaches the display only through the proxy; keys go
by xdotool straight to Xvfb; after the keys vormix1 ends and vormix1 in
SDL's window (VORMIX1_DISPLAY=sdl), the bare SDL2 window (bench/bare_window
surface) and xterm start through the same link. The start to the first frame
is the final picture of the start, as for a key.
A key's times run from the start of xdotool to the first
change of the window's pixels in the framebuffer and to the final picture: the
first moment of the picture that then stayed unchanged for 0.3 s with nothing
left on the link. Bytes are those delivered each way from just before the key
until then; page pixels changed are the 640×350 page pixels (sampled at their
centres in the window) that differ before and after. Windows that do not open
at the size asked are resized to it through X (no window manager).
Locally each size has its own Xvfb with MIT-SHM; processor time is the
scheduler's count (/proc/PID/task/*/schedstat) over %d keys, Down and Up in
turn 50 ms apart, divided by the keys; the probe (bench/bare_window keys)
presents again on each key, the whole window or only the rectangles that one
Down changed in vormix1's window. A full present is timed the same way over
%d exposures: a window of this script mapped over the whole window and taken
away again. Peak memory is VmHWM after those keys; start to first frame is the
median of %d starts, from just before the process starts until the screen's
centre shows the page's blue (the probe in its default mode)."""


def ending_table(endings):
    lines = ['| link | program | new connections after SIGTERM | waits on the display | bytes to the display '
             '| bytes from it | SIGTERM to the box mapped |', '|---|---|---|---|---|---|---|']
    for r in endings:
        for e in r['endings']:
            if e['box']:
                until = seconds(e['until_ms'])
            elif e['until_ms'] is not None:
                until = 'no box; ended (status %s) after %s' % (e['status'], seconds(e['until_ms']))
            else:
                until = 'no box and no end within %d s' % ENDING_LIMIT
            lines.append('| %g Mbit/s | %s | %d | %d | %s | %s | %s |'
                         % (r['rate'], e['name'], e['connections'], e['waits'], number(e['to_display']),
                            number(e['from_display']), until))
    return '\n'.join(lines)


ENDING_METHOD = """The ending: a private Xvfb of its own (display number from %d up) and the
same proxy; vormix1 starts on the data file through it with standard input
/dev/null and its output and errors in files (no terminal, so the box at the
end is due), first in its X11 window and then in SDL's (VORMIX1_DISPLAY=sdl).
Once the picture and the link have been still for 0.3 s, SIGTERM; the time
runs until a new top-level window is mapped (or the process ends), and the
connections, waits and bytes are those of the link from the signal until it
and the picture have been still again for 0.3 s. The box is left unanswered
and the process stopped."""


def report(remote, local, endings, opts):
    print('machine: %s, %d CPUs; %s' % (cpu_name(), os.cpu_count(), versions()))
    print('X servers %s the Render extension' % ('without' if os.environ.get(NO_RENDER) else 'with'))
    if remote:
        print('\nOver the link:\n')
        print(remote_table(remote))
    if endings:
        print('\nThe ending by SIGTERM over the link:\n')
        print(ending_table(endings))
    if local:
        print('\nLocally:\n')
        print(local_table(local))
    lines = goal_lines(remote, local)
    if lines:
        print('\nAgainst the goals (worst case of each):\n')
        print('\n'.join(lines))
    if remote or local:
        print('\n' + METHOD % (opts['keys'], max(2, opts['keys'] // 3), 5))
    if endings:
        print('\n' + ENDING_METHOD % ENDING_DISPLAYS[0])


def cpu_name():
    for line in open('/proc/cpuinfo'):
        if line.startswith('model name'):
            return line.split(':', 1)[1].strip()
    return 'unknown processor'


def versions():
    def query(argv):
        try:
            return subprocess.run(argv, capture_output=True, timeout=10).stdout.decode().strip()
        except (OSError, subprocess.TimeoutExpired):
            return '?'
    return 'SDL %s, Xvfb %s' % (query(['pkg-config', '--modversion', 'sdl2']),
                                query(['dpkg-query', '-W', '-f=${Version}', 'xvfb']))


def main():
    end_on_signals()
    try:
        if len(sys.argv) > 2 and sys.argv[1] == 'worker':
            return worker(sys.argv[2:])
        if len(sys.argv) < 4:
            sys.exit(__doc__)
        binary, bare, data = (os.path.abspath(a) for a in sys.argv[1:4])
        opts = options(sys.argv[4:])
        deadline = time.monotonic() + WORKER_LIMIT
        running = [(run_worker(['remote', binary, bare, data, str(rate), '%dx%d' % size,
                                '1' if rate in opts['held'] else '0']), '%g Mbit/s %dx%d' % ((rate,) + size))
                   for rate in opts['rates'] for size in opts['sizes']]
        window = (opts['sizes'] or [(960, 720)])[0]
        ending = [(run_worker(['ending', binary, data, str(rate), '%dx%d' % window]), 'ending at %g Mbit/s' % rate)
                  for rate in opts['ending']]
        remote = [r for r in (collect(child, label, deadline) for child, label in running) if r]
        endings = [r for r in (collect(child, label, deadline) for child, label in ending) if r]
        local = []
        for size in opts['local']:
            child = run_worker(['local', binary, bare, data, '%dx%d' % size, str(opts['keys'])])
            figures = collect(child, 'locally %dx%d' % size, time.monotonic() + WORKER_LIMIT)
            if figures:
                local.append(figures)
        report(remote, local, endings, opts)
        return 0 if (len(remote) == len(running) and len(local) == len(opts['local']) and
                     len(endings) == len(ending)) else 1
    finally:
        stop_all(grace=30)  # a worker cleans up before it ends


def worker(args):
    signal.alarm(WORKER_LIMIT)
    try:
        if args[0] == 'ending':
            binary, data, rate, size = args[1:5]
            ending_worker(binary, data, float(rate), sizes(size)[0])
        elif args[0] == 'remote':
            binary, bare, data, rate, size, held = args[1:7]
            remote_worker(binary, bare, data, float(rate), sizes(size)[0], held == '1')
        else:
            binary, bare, data, size, keys = args[1:6]
            local_worker(binary, bare, data, sizes(size)[0], int(keys))
    except Failed as failure:
        sys.exit(str(failure))
    return 0


if __name__ == '__main__':
    sys.exit(main())
