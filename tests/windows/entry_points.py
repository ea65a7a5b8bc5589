#!/usr/bin/python3
# The two programs as scripts meet them under Wine: from a batch file (cmd
# waits for both, vormix1 on the PATH is found, the statuses reach
# %ERRORLEVEL%, output through cmd's pipe and into a file); and a pipe read
# as PowerShell 5.1 reads it, on a console in the code pages 866 and 65001
# (tests/windows/pipe_reader.cpp, on script's pseudo-terminal, since Wine
# gives a console only to a program started on a terminal).
#
# Usage: entry_points.py WINE_SH PREFIX VORMIX1.EXE VORMIX1.COM PIPE_READER.EXE SOURCE_ROOT
# Exit status 0 passed, 1 failed, 77 skipped (wine or script missing).
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what)


def windows_path(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def batch_file(wine, work, exe, com):
    """cmd /c on a batch file, its output a pipe: each program's status and
    output, the bare name found on the PATH."""
    lines = ['@set PATH=%s;%%PATH%%' % windows_path(os.path.dirname(com))]
    for program in ('vormix1', '"%s"' % windows_path(exe), '"%s"' % windows_path(com)):
        lines += ['@%s --get #1 steel.dat' % program, '@echo status %errorlevel%',
                  '@%s --get nosuch steel.dat' % program, '@echo status %errorlevel%']
    lines += ['@"%s" --list steel.dat > exe-list.txt' % windows_path(exe), '@echo status %errorlevel%']
    with open(os.path.join(work, 'run.bat'), 'w', newline='') as batch:
        batch.write('\r\n'.join(lines) + '\r\n')
    done = subprocess.run(wine + ['cmd', '/c', 'run.bat'], cwd=work, capture_output=True, timeout=120,
                          stdin=subprocess.DEVNULL)
    expected = '240\nstatus 0\r\nstatus 2\r\n' * 3 + 'status 0\r\n'
    check(done.stdout.decode(errors='replace') == expected, 'batch file: output %r' % done.stdout)
    complaints = done.stderr.decode(errors='replace').count(' Параметр "nosuch" не найден')
    check(complaints == 3, 'batch file: %d complaints on standard error: %r' % (complaints, done.stderr))


def code_pages(wine, work, exe, com, pipe_reader, listed):
    """The bytes of --list through a pipe whose reader's console has the code
    page: that page's, UTF-8 when chosen by VORMIX1_ENCODING."""
    cases = [('866', com, None, 'cp866'), ('65001', com, None, 'utf-8'), ('866', com, 'utf-8', 'utf-8'),
             ('866', exe, None, 'cp866'), ('65001', exe, None, 'utf-8')]
    for page, program, choice, codec in cases:
        what = '%s in %s%s' % (os.path.basename(program), page, ', VORMIX1_ENCODING=' + choice if choice else '')
        out = os.path.join(work, 'piped.bin')
        if os.path.exists(out):
            os.remove(out)
        env = dict(os.environ)
        env.pop('VORMIX1_ENCODING', None)
        if choice:
            env['VORMIX1_ENCODING'] = choice
        command = ' '.join("'%s'" % part for part in wine + [
            pipe_reader, page, windows_path(out), windows_path(program), '--list', 'steel.dat'])
        done = subprocess.run(['script', '-qec', command, '/dev/null'], cwd=work, env=env, capture_output=True,
                              timeout=120, stdin=subprocess.DEVNULL)
        check(done.returncode == 0, '%s: status %d' % (what, done.returncode))
        got = open(out, 'rb').read() if os.path.exists(out) else b''
        check(got == listed.encode(codec), '%s: %r..., expected %r...' % (what, got[:40], listed.encode(codec)[:40]))


def main():
    wine_sh, prefix, exe, com, pipe_reader, source = sys.argv[1:7]
    if shutil.which('wine') is None or shutil.which('script') is None:
        print('SKIP: wine or script is missing')
        return 77
    wine = ['bash', wine_sh, prefix]
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(os.path.join(source, 'examples', 'steel.dat'), work)
        # No console here: UTF-8, the text every other case is measured by.
        listed = subprocess.run(wine + [com, '--list', 'steel.dat'], cwd=work, capture_output=True, timeout=120,
                                stdin=subprocess.DEVNULL).stdout.decode()
        check('ДИАГР. РАСТЯЖЕНИЯ' in listed and listed.encode('cp866') != listed.encode(), 'no Cyrillic names listed')
        batch_file(wine, work, exe, com)
        exe_list = os.path.join(work, 'exe-list.txt')
        check(os.path.exists(exe_list) and open(exe_list, 'rb').read() == listed.encode(),
              "vormix1.exe's list in a file is not the UTF-8 of vormix1.com's")
        code_pages(wine, work, exe, com, pipe_reader, listed)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
