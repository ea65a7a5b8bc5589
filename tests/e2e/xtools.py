# What the scripts that drive vormix1 in a real window share (the sessions of
# tests/e2e and tests/windows, the bench/ start-up and remote measurements): a private
# Xvfb, children that die with the driver and are stopped on every way out,
# bounded waits, the windows.
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

EGA_RGB = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
BLUE = 1  # the page's background


class Failed(Exception):
    """A check that did not hold, or a wait that ran over its bound."""


# ---- Processes -------------------------------------------------------------------------------

children = []  # every process started and not yet ended, the first started first


def die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def spawn(argv, **kwargs):
    """Starts argv (standard input /dev/null unless given); it dies with this process."""
    kwargs.setdefault('stdin', subprocess.DEVNULL)
    kwargs.setdefault('preexec_fn', die_with_parent)
    child = subprocess.Popen(argv, **kwargs)
    children.append(child)
    return child


def forget(process):
    if process in children:
        children.remove(process)


def wait_bounded(process, seconds, what=None):
    """The exit status once the process ends; Failed (what, or a line naming it)
    when it is still running after seconds."""
    try:
        status = process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        raise Failed(what or '%s did not end within %d s' % (os.path.basename(process.args[0]), seconds))
    forget(process)
    return status


def stop(process, grace=5):
    """SIGTERM, and SIGKILL after grace seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)
    forget(process)


def stop_all(grace=5):
    """Every child, the last started first; a second signal no longer cuts this short."""
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGALRM):
        signal.signal(number, signal.SIG_IGN)
    while children:
        stop(children[-1], grace)


def end_on_signals():
    """A signal ends the driver through its finally clauses, so its children are stopped."""
    def on_signal(number, frame):
        raise SystemExit('stopped by signal %d' % number)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGALRM):
        signal.signal(number, on_signal)


def run_tool(argv, env=None, timeout=20):
    """A helper program run to its end; Failed when it fails or takes longer."""
    try:
        done = subprocess.run(argv, env=env, timeout=timeout, capture_output=True, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise Failed('%s did not finish within %d s' % (' '.join(argv), timeout))
    if done.returncode != 0:
        raise Failed('%s failed: %s' % (' '.join(argv), done.stderr.decode(errors='replace')))


def peak_kib(pid):
    """The process's peak resident memory so far (VmHWM)."""
    for line in open('/proc/%d/status' % pid):
        if line.startswith('VmHWM:'):
            return int(line.split()[1])
    return 0


# ---- The X server ------------------------------------------------------------------------------

def start_xvfb(work, screen, tcp=False, shm=True, fbdir=None, render=True):
    """A private Xvfb on the first free display, which it reports once it takes
    clients; its log in work/xvfb.log. screen: 'WIDTHxHEIGHTxDEPTH'. tcp: it also
    listens on TCP (port 6000 + display) without MIT-SHM, as a display reached
    over a network is; shm False: MIT-SHM off alone; fbdir: its framebuffer as an
    XWD file there; render False: without the Render extension. The server's
    process and the display's name (':N')."""
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, 'xvfb.log'), 'wb')
    argv = ['Xvfb', '-displayfd', str(write_end), '-screen', '0', screen, '-noreset', '-br']
    argv += ['-listen', 'tcp', '-ac'] if tcp else ['-nolisten', 'tcp']
    if tcp or not shm:
        argv += ['-extension', 'MIT-SHM']
    if fbdir:
        argv += ['-fbdir', fbdir]
    if not render:
        argv += ['-extension', 'RENDER']
    server = spawn(argv, pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    number, deadline = b'', time.monotonic() + 20
    while not number.endswith(b'\n'):
        left = deadline - time.monotonic()
        ready = select.select([read_end], [], [], left)[0] if left > 0 else []
        chunk = os.read(read_end, 16) if ready else b''
        if not chunk:
            os.close(read_end)
            stop(server)
            raise Failed('Xvfb did not come up within 20 s; see ' + log.name)
        number += chunk
    os.close(read_end)
    return server, ':' + number.decode().strip()


def listen_as_display(numbers, backlog, receive_buffer=None):
    """A TCP socket listening on 127.0.0.1 as display N would (port 6000 + N), for
    the first N of numbers whose port is free: the socket and N."""
    import socket
    for number in numbers:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        try:
            listener.bind(('127.0.0.1', 6000 + number))
        except OSError:
            listener.close()
            continue
        listener.listen(backlog)
        return listener, number
    raise Failed('no free port for a display on 127.0.0.1 from %d to %d' % (6000 + min(numbers), 6000 + max(numbers)))


def connect(display):
    import Xlib.display
    return Xlib.display.Display(display)


def program_env(display, tmpdir):
    """The environment vormix1 (or the bare probe) runs in: that display through
    X11, no input method, rescue files in tmpdir, journals that the data file's
    folder cannot take in a state folder beside it."""
    env = dict(os.environ, DISPLAY=display, TMPDIR=tmpdir, SDL_VIDEODRIVER='x11',
               XDG_STATE_HOME=os.path.join(os.path.dirname(tmpdir), 'state'))
    for name in ('XMODIFIERS', 'GTK_IM_MODULE', 'QT_IM_MODULE', 'SDL_IM_MODULE', 'WAYLAND_DISPLAY'):
        env.pop(name, None)
    return env


# ---- Windows -----------------------------------------------------------------------------------

def find_window(x, pid):
    """The mapped top-level window of that process, or None; windows of a program
    before it may vanish meanwhile."""
    from Xlib import X, error
    pid_atom = x.intern_atom('_NET_WM_PID')
    for child in x.screen().root.query_tree().children:
        try:
            prop = child.get_full_property(pid_atom, X.AnyPropertyType)
            if prop is not None and len(prop.value) > 0 and prop.value[0] == pid:
                if child.get_attributes().map_state == X.IsViewable:
                    return child
        except error.XError:
            continue
    return None


def wait_window(x, program, seconds, pid=None, poll=0.01):
    """The program's window once it shows; pid: the window's process when program
    runs it under another (strace)."""
    name = os.path.basename(program.args[0])
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if program.poll() is not None:
            raise Failed('%s ended (status %s) before its window appeared' % (name, program.returncode))
        window = find_window(x, pid or program.pid)
        if window is not None:
            return window
        time.sleep(poll)
    raise Failed('%s: no window within %d s' % (name, seconds))


def letterbox(w, h):
    """Where the 4:3 picture of the page stands in a window of that size."""
    if w * 3 > h * 4:
        ph, pw = h, (h * 4 + 1) // 3
    else:
        pw, ph = w, (w * 3 + 2) // 4
    pw, ph = min(pw, w), min(ph, h)
    return (w - pw) // 2, (h - ph) // 2, pw, ph


SKIPPED = 77  # the status ctest takes as a skip


def skip_unless_tools(programs):
    """Ends the session as skipped when a program it drives, or python3-xlib, is missing."""
    missing = [t for t in programs if shutil.which(t) is None]
    try:
        __import__('Xlib.display')
    except ImportError:
        missing.append('python3-xlib')
    if missing:
        print('SKIP: missing ' + ', '.join(missing) + ' (scripts/setup.sh installs them)')
        sys.exit(SKIPPED)


def run_session(session, run, program_name, seconds, screen, after=None, **xvfb):
    """One session on a private Xvfb of its own: run(display, x, work); 0 when it
    passed, 1 with what the program printed when it failed. The whole session is
    bounded by seconds; every process it started is stopped, then after()."""
    end_on_signals()
    signal.alarm(seconds)
    work = tempfile.mkdtemp(prefix='vormix1-%s-' % session)
    x = None
    try:
        display = start_xvfb(work, screen, **xvfb)[1]
        x = connect(display)  # held open: the server keeps the layout set on it
        run(display, x, work)
        print('%s: passed' % session)
        shutil.rmtree(work, ignore_errors=True)
        return 0
    except Failed as failure:
        print('%s: FAILED: %s' % (session, failure))
        for name in ('stdout', 'stderr'):
            log = os.path.join(work, name)
            if os.path.exists(log) and os.path.getsize(log):
                print('%s %s: %r' % (program_name, name, open(log, 'rb').read()[:2000]))
        print('files kept in ' + work)
        return 1
    finally:
        if x is not None:
            try:
                x.close()
            except Exception:  # the session may have ended the server under it
                pass
        stop_all()  # the program first, the X server last
        if after is not None:
            after()
