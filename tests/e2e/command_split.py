#!/usr/bin/env python3
"""The command vormix1 and the editor program it becomes for an editing run:
the editor is found from the command's own file (beside it, else in
../lib/vormix1/), never from PATH, the working folder or a symbolic link's
folder, and it runs in the command's process: the same pid, arguments,
environment, standard streams, signals and exit status. A stand-in editor (a
shell script) reports what it was given; a script option never starts one.

Usage: command_split.py PROGRAM DATA_FILE"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

STAND_IN = """#!/bin/sh
printf '%s\\n' "{name}" "$$" "$VORMIX1_SPLIT_PROBE" >"$VORMIX1_SPLIT_REPORT"
for argument in "$@"; do printf '[%s]\\n' "$argument" >>"$VORMIX1_SPLIT_REPORT"; done
read -r line && printf 'stdin %s\\n' "$line" >>"$VORMIX1_SPLIT_REPORT"
echo "to stdout"
echo "to stderr" >&2
[ "$1" = sleep.dat ] && exec sleep 30
exit 7
"""

failures = []


def check(what, condition):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def plant(path, name):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(STAND_IN.format(name=name))
    os.chmod(path, 0o755)


def report(env):
    try:
        with open(env["VORMIX1_SPLIT_REPORT"]) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return None


def start(program, arguments, env, cwd):
    if os.path.exists(env["VORMIX1_SPLIT_REPORT"]):
        os.remove(env["VORMIX1_SPLIT_REPORT"])
    return subprocess.Popen([program] + arguments, env=env, cwd=cwd, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def main():
    program, data_file = sys.argv[1], sys.argv[2]
    top = tempfile.mkdtemp(prefix="vormix1-split-")
    try:
        bin_dir, work, path_dir = (os.path.join(top, d) for d in ("bin", "work", "path"))
        for d in (bin_dir, work, path_dir):
            os.makedirs(d)
        command = os.path.join(bin_dir, "vormix1")
        shutil.copy2(program, command)
        shutil.copy2(data_file, os.path.join(work, "steel.dat"))
        env = dict(os.environ, PATH=path_dir + ":/usr/bin:/bin", VORMIX1_SPLIT_PROBE="probe value",
                   VORMIX1_SPLIT_REPORT=os.path.join(top, "report.txt"))
        # Planted where a lookup by PATH or the working folder would find them.
        plant(os.path.join(work, "vormix1-editor"), "working folder")
        plant(os.path.join(path_dir, "vormix1-editor"), "PATH")
        plant(os.path.join(work, "lib", "vormix1", "vormix1-editor"), "working folder's lib")

        # No editor beside the command nor in its ../lib/vormix1: it says so.
        p = start(command, ["steel.dat"], env, work)
        out, err = p.communicate(b"", timeout=30)
        check("no editor: status 1, not %d" % p.returncode, p.returncode == 1)
        packaged = os.path.join(bin_dir, "..", "lib", "vormix1", "vormix1-editor")
        check("no editor: the message names %s: %r" % (packaged, err),
              err.decode() == "vormix1: %s: No such file or directory\n" % packaged)
        check("no editor: a planted one ran: %r" % report(env), report(env) is None)
        # A script option needs no editor.
        p = start(command, ["--check", "steel.dat"], env, work)
        p.communicate(b"", timeout=30)
        check("--check without an editor: status %d" % p.returncode, p.returncode == 0)

        # The package's place; through a symbolic link from another folder too.
        plant(os.path.join(top, "lib", "vormix1", "vormix1-editor"), "package")
        link_dir = os.path.join(top, "link")
        os.makedirs(link_dir)
        plant(os.path.join(link_dir, "vormix1-editor"), "link's folder")
        os.symlink(command, os.path.join(link_dir, "vormix1"))
        arguments = ["steel.dat", "two words", "line\nbreak", "--"]
        for started, expected in ((command, "package"), (os.path.join(link_dir, "vormix1"), "package")):
            p = start(started, arguments, env, work)
            out, err = p.communicate(b"typed\n", timeout=30)
            lines = report(env) or []
            check("%s: the %s editor ran, not %r" % (started, expected, lines[:1]), lines[:1] == [expected])
            check("%s: the same pid" % started, lines[1:2] == [str(p.pid)])
            check("%s: the environment kept" % started, lines[2:3] == ["probe value"])
            shown = ["[steel.dat]", "[two words]", "[line", "break]", "[--]"]
            check("%s: the arguments kept: %r" % (started, lines[3:8]), lines[3:8] == shown)
            check("%s: standard input kept" % started, lines[8:9] == ["stdin typed"])
            check("%s: standard output and error kept" % started, (out, err) == (b"to stdout\n", b"to stderr\n"))
            check("%s: the editor's status, not %d" % (started, p.returncode), p.returncode == 7)

        # Beside the command (a build folder) before the package's place.
        plant(os.path.join(bin_dir, "vormix1-editor"), "beside")
        p = start(command, ["steel.dat"], env, work)
        p.communicate(b"", timeout=30)
        check("beside: %r" % report(env), (report(env) or [""])[0] == "beside")

        # A signal to the pid the caller knows ends the editor.
        p = start(command, ["sleep.dat"], env, work)
        p.stdin.close()
        p.stdout.readline()
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=30)
        check("SIGTERM to the pid: status %d" % p.returncode, p.returncode == -signal.SIGTERM)
    finally:
        shutil.rmtree(top)
    if failures:
        return 1
    print("the command finds its own editor and becomes it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
