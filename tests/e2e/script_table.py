#!/usr/bin/env python3
"""The options for scripts from the outside: a table of command lines, each
with the files it starts from, and the exact standard output, standard error,
exit status and file bytes (the .bak too) it must leave. The Linux program
runs it directly, the Windows one under Wine (--wine WINE_SH PREFIX); the
cases of a locale's character set are for POSIX only.

Usage: script_table.py [--wine WINE_SH PREFIX] PROGRAM SOURCE_ROOT"""

import json
import os
import re
import subprocess
import sys
import tempfile

CASES = []  # filled below, one dict per command line


def values_line(k):
    """The fixture's value at position k + 1, as the program writes it."""
    if 120 <= k < 150:
        return str(k * 37 - 5000)
    return "%d.%d" % (k, 5 if k % 4 == 0 else 25)


BASE_LINES = [values_line(k) for k in range(167)]


def data(lines):
    return "".join(line + "\r\n" for line in lines).encode()


BASE = data(BASE_LINES)
ZEROS = data(["0"] * 167)
OLD_BAK = b"an older backup\r\n"


def changed(base_lines, changes):
    """The fixture with the lines at these positions (1-167) replaced."""
    lines = list(base_lines)
    for position, text in changes.items():
        lines[position - 1] = text
    return data(lines)


def case(name, args, status, out="", err="", files=None, after=None, env=None, posix_only=False, full_output=False,
         modes=None, windows_only=False):
    """files: name -> bytes before; after: name -> bytes after (None: absent);
    the files not named in after must be as before. out and err are text
    (UTF-8, or bytes for another character set), or a function that judges.
    modes: name -> permission bits given to a file before the run."""
    CASES.append(dict(name=name, args=args, status=status, out=out, err=err, files=files or {"f.dat": BASE},
                      after=after or {}, env=env or {}, posix_only=posix_only, full_output=full_output,
                      modes=modes or {}, windows_only=windows_only))


# ---- The plain call stays as it is -------------------------------------------------
# No terminal here: the desktop's file chooser is looked for, and with no
# session bus and no display none is there.
USAGE = "\n\n ИСПОЛЬЗУЙТЕ :  vormix1    имя файла содержащего данные\n\a"
HOW_TO_OPEN = (" Окно выбора файла не открылось. Откройте файл .dat программой vormix1\n"
               " (в менеджере файлов: \"Открыть с помощью\") или в терминале: vormix1 ФАЙЛ\n")
case("no argument, no terminal and no chooser: the usage and how to open a file", [], 0, out=USAGE + HOW_TO_OPEN,
     env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}, posix_only=True)
# Under Wine with its output to pipes the program shares no console of its own:
# the usage, as at a terminal.
case("no argument, in a console it shares: the usage", [], 0, out=USAGE, windows_only=True)

# ---- --version and --help ----------------------------------------------------------------
case("--version", ["--version"], 0, out=lambda text: text == "vormix1 %s\n" % VERSION)
OPTIONS = ["--list", "--get", "--set", "--diff", "--check", "--help", "--version", "--tsv", "--json", "--shown",
           "--typed", "--help-lines", "--wait", "--new", "vormix1 -- "]
case("--help names every option", ["--help"], 0, posix_only=True,
     out=lambda text: all(option in text for option in OPTIONS + ["--terminal", "в терминале"]) and "Примеры:" in text)
case("--help on Windows names every option but the terminal's", ["--help"], 0, windows_only=True,
     out=lambda text: all(option in text for option in OPTIONS) and "Примеры:" in text and
     "--terminal" not in text and "терминал" not in text)
HELP_HINT = "vormix1 - редактор файла данных расчета (167 чисел)\nВсе опции и примеры: vormix1 --help\n"
case("-h: the help's first line and where the rest is, no file made", ["-h"], 0, out=HELP_HINT, after={"-h": None})
case("-?: the same", ["-?"], 0, out=HELP_HINT)
case("/? on Windows: the same", ["/?"], 0, out=HELP_HINT, windows_only=True)
case("-h where a file has that name: it is edited", ["-h"], 1, files={"-h": BASE},
     out=lambda text: "Ошибка при инициализации графической системы:" in text and HELP_HINT not in text,
     posix_only=True)

# ---- get ---------------------------------------------------------------------------------
case("get by place and by position", ["--get", "1.1", "--get", "#63", "--get", "4.17", "--get=3.1", "f.dat"], 0,
     out="0.5\n62.25\n166.25\n-560\n")
case("get by name, any case in Cyrillic and Latin", ["--get", "диагр. растяжения", "--get", "ключ  kp", "f.dat"], 0,
     out="0.5\n%s\n" % BASE_LINES[149])
case("get as the value bar shows it", ["--get", "1.2", "--get", "3.1", "--shown", "f.dat"], 0,
     out="1.25000000000000000000\n-560\n")
case("get a shared name: asked by place", ["--get", "градиент по выбору", "f.dat"], 2,
     err=' Имя "градиент по выбору" носят несколько параметров (3.5, 3.6): укажите место\n')
for asked, why in [("#168", "- нет такого номера (#1 - #167)"), ("#0", "- нет такого номера (#1 - #167)"),
                   ("5.1", "- нет такого места (столбцы 1-4; строк 60, 60, 30, 17)"),
                   ("3.31", "- нет такого места (столбцы 1-4; строк 60, 60, 30, 17)")]:
    case("get " + asked, ["--get", asked, "f.dat"], 2, err=' Место "%s" %s\n' % (asked, why))
case("get a name that is none", ["--get", "предел", "f.dat"], 2, err=' Параметр "предел" не найден\n')

# Names as a person types them: blanks loosely, Latin letters the screen font
# draws exactly as Cyrillic ones (of the capitals B E H K M O X, of the small
# a c e o x; written \x.. below), a near miss told the names it nearly is.
case("get by name: runs of blanks as one, blanks around ignored",
     ["--get", "скорость v0", "--get", "  КОЭФФИЦИЕНТ   К1 ", "--get", "СКОРОСТЬ  V1", "--get", "скорость\u00a0vs",
      "f.dat"], 0, out="%s\n%s\n%s\n%s\n" % (BASE_LINES[60], BASE_LINES[150], BASE_LINES[61], BASE_LINES[62]))
case("get by name: Latin letters drawn as the Cyrillic ones",
     ["--get", "\x4b\x4fЭФФИЦИ\x45\x48Т \x4b1", "--get", "т\x65пл\x6fемк\x6f\x63ть", "f.dat"], 0,
     out="%s\n%s\n" % (BASE_LINES[150], BASE_LINES[7]))
case("get by name: a Latin A, drawn otherwise than А, is no А", ["--get", "ДИ\x41ГР. РАСТЯЖЕНИЯ", "f.dat"],
     2, err=' Параметр "ДИ\x41ГР. РАСТЯЖЕНИЯ" не найден; похожие: ДИАГР. РАСТЯЖЕНИЯ (1.1)\n')
case("get by name: a near miss told the nearest names", ["--get", "плотнось", "f.dat"], 2,
     err=' Параметр "плотнось" не найден; похожие: ПЛОТНОСТЬ (1.7)\n')
case("get by name: up to three nearest names", ["--get", "скорость v2", "f.dat"], 2,
     err=' Параметр "скорость v2" не найден; похожие: СКОРОСТЬ  V0 (2.1), СКОРОСТЬ  V1 (2.2), СКОРОСТЬ  VS (2.3)\n')
case("get by name: a shared name asked loosely is still refused", ["--get", " градиент  по выбору", "f.dat"], 2,
     err=' Имя " градиент  по выбору" носят несколько параметров (3.5, 3.6): укажите место\n')
case("get by name: blanks alone around a dash name six parameters", ["--get", "-", "f.dat"], 2,
     err=' Имя "-" носят несколько параметров (3.21, 3.22, 3.23, 3.24, 3.25, 3.26): укажите место\n')
case("get by name: typed as the screen shows it, one of those", ["--get", "   -", "f.dat"], 0,
     out="%s\n" % BASE_LINES[140])
case("set by a name typed loosely", ["--set", "скорость v0=5", "f.dat"], 0, after={"f.dat": changed(BASE_LINES, {61: "5"})})
case("get as TSV with help lines", ["--get", "3.5", "--tsv", "--help-lines", "f.dat"], 0,
     out=lambda text: text.startswith("place\tposition\tname\tvalue\thelp1\thelp2\thelp3\thelp4\n3.5\t125\t"
                                      "ГРАДИЕНТ ПО ВЫБОРУ\t%s\t" % BASE_LINES[124]) and text.count("\n") == 2)

# ---- list ---------------------------------------------------------------------------------


def list_tsv(text):
    lines = text.split("\n")
    if lines[0] != "place\tposition\tname\tvalue\tshown" or lines[-1] != "" or len(lines) != 169:
        return False
    places = ["%d.%d" % (c + 1, r + 1) for c, n in enumerate([60, 60, 30, 17]) for r in range(n)]
    for k, line in enumerate(lines[1:-1]):
        field = line.split("\t")
        if field[0] != places[k] or field[1] != str(k + 1) or field[3] != BASE_LINES[k] or field[2] != field[2].rstrip():
            return False
    return lines[1].split("\t")[2] == "ДИАГР. РАСТЯЖЕНИЯ" and lines[7].split("\t")[2] == "ПЛОТНОСТЬ"


def list_tsv_plain(text):
    """--list --tsv without --shown: the header, then place, position, name and value."""
    lines = text.split("\n")
    return lines[0] == "place\tposition\tname\tvalue" and len(lines) == 169 and \
        [line.split("\t")[3] for line in lines[1:-1]] == BASE_LINES


def list_json(text):
    items = json.loads(text)
    if len(items) != 167 or not text.isascii():
        return False
    first = items[0]
    return (first["place"] == "1.1" and first["column"] == 1 and first["row"] == 1 and first["position"] == 1
            and first["name"] == "ДИАГР. РАСТЯЖЕНИЯ" and first["value"] == "0.5" and len(first["help"]) == 4
            and first["help"][0].startswith("В этом пункте необходимо указать ПРЕДЕЛ ТЕКУЧЕСТИ")
            and [item["value"] for item in items] == BASE_LINES and items[166]["place"] == "4.17")


case("list as TSV", ["--list", "--tsv", "--shown", "f.dat"], 0, out=list_tsv)
case("list as JSON, ASCII only", ["--list", "--json", "--help-lines", "f.dat"], 0, out=list_json)
case("list for a person", ["--list", "f.dat"], 0,
     out=lambda text: text.split("\n")[0] == "1.1   #1    ДИАГР. РАСТЯЖЕНИЯ   0.5" and
     text.split("\n")[152] == "4.3   #153  КОЭФФИЦИЕНТ К3      152.5" and text.count("\n") == 167)

# ---- set ----------------------------------------------------------------------------------
case("set reads texts as the edit box does", ["--set", "1.1=250", "--set", "4.3=.0292", "--set", "#2=.575E25",
                                                  "--set", "1.4=1.5Е3", "--set", "1.5=-2е-3", "--set", "3.1=2.9",
                                                  "--set", "3.2=-2.9", "--set", "1.6=-", "f.dat"], 0,
     after={"f.dat": changed(BASE_LINES, {1: "250", 153: "0.029200000000000000261", 2: "5.7499999999999984271e+24",
                                          4: "1500", 5: "-0.0020000000000000000416", 121: "2", 122: "-2", 6: "-0"})})
case("set reads a comma as the decimal point, as the box does", ["--set", "1.1=1,5", "--set", "4.3=-2,5е-3",
                                                                  "--set", "3.1=2,9", "f.dat"], 0,
     after={"f.dat": changed(BASE_LINES, {1: "1.5", 153: "-0.002500000000000000052", 121: "2"})})
case("set by name, the last of one place wins", ["--set", "плотность=7.85", "--set", "#7=7.8", "f.dat"], 0,
     after={"f.dat": changed(BASE_LINES, {7: "7.7999999999999998224"})})
case("set --new makes a missing file, as the editor does", ["--set", "4.17=11", "--new", "new.dat"], 0, files={},
     err=" Новый файл: new.dat\n", after={"new.dat": changed(["0"] * 167, {167: "11"})})
case("set --new on a file that is there sets as without it", ["--new", "--set", "1.1=250", "f.dat"], 0,
     after={"f.dat": changed(BASE_LINES, {1: "250"})})
case("set on an unclean file keeps it as .bak", ["--set", "1.1=1", "f.dat"], 0, files={"f.dat": b"7 8 9 words\r\n"},
     err=" Файл f.dat прочитан не полностью (чисел: 3 из 167); прежний файл сохранится как f.dat.bak\n",
     after={"f.dat": changed(["0"] * 167, {1: "1", 2: "8", 3: "9"}), "f.dat.bak": b"7 8 9 words\r\n"})
case("set into a directory: refused at the load, the values to a rescue file", ["--set", "1.1=1", "d"], 255,
     files={"d/": None}, err=lambda text: text.startswith(" Файл d не будет записан (не обычный файл: каталог)")
     and "Значения сохранены в файле" in text, posix_only=True)

REFUSALS = [
    ("1.1=1..2", ' Текст для 1.1 не принят: "1..2" - вторая десятичная точка\n'),
    ("1.1=", ' Текст для 1.1 не принят: "" - пустой текст: поле ввода не принимает Enter без числа\n'),
    ("1.1=1,5,2", ' Текст для 1.1 не принят: "1,5,2" - вторая десятичная точка\n'),
    ("1.1=1.5,2", ' Текст для 1.1 не принят: "1.5,2" - вторая десятичная точка\n'),
    ("1.1=+5", ' Текст для 1.1 не принят: "+5" - в числе только цифры, \'-\', \'.\' и E (e, Е, е)\n'),
    ("1.1=E5", ' Текст для 1.1 не принят: "E5" - E не может быть первым знаком\n'),
    ("1.1=1E5E5", ' Текст для 1.1 не принят: "1E5E5" - второе E\n'),
    ("1.1=1-2", ' Текст для 1.1 не принят: "1-2" - минус - только первым знаком или сразу после E\n'),
    ("1.1=1E2.5", ' Текст для 1.1 не принят: "1E2.5" - точка после E\n'),
    ("1.1=1E128", ' Текст для 1.1 не принят: "1E128" - порядок больше 127\n'),
    ("1.1=" + "1" * 38, ' Текст для 1.1 не принят: "%s" - длиннее 37 знаков: столько не вмещает поле ввода\n'
     % ("1" * 38)),
    ("3.1=32768", ' Текст для 3.1 не принят: "32768" - целые этого столбца - от -32768 до 32767\n'),
    ("3.1=-32769", ' Текст для 3.1 не принят: "-32769" - целые этого столбца - от -32768 до 32767\n'),
    ("3.1=1E5", ' Текст для 3.1 не принят: "1E5" - целые этого столбца - от -32768 до 32767\n'),
    ("5", ' Нужно МЕСТО=ТЕКСТ: "5" \n'),
    ("=5", ' Нужно МЕСТО=ТЕКСТ: "=5" \n'),
    ("9.9=5", ' Место "9.9" - нет такого места (столбцы 1-4; строк 60, 60, 30, 17)\n'),
]
for request, message in REFUSALS:
    case("set refused: " + request, ["--set", "1.2=7", "--set", request, "f.dat"], 2, err=message,
         files={"f.dat": BASE, "f.dat.bak": OLD_BAK})
case("set: every refused text is told, none stored", ["--set", "1.1=x", "--set", "1.2=5", "--set", "3.1=40000",
                                                       "f.dat"], 2,
     err=' Текст для 1.1 не принят: "x" - в числе только цифры, \'-\', \'.\' и E (e, Е, е)\n'
         ' Текст для 3.1 не принят: "40000" - целые этого столбца - от -32768 до 32767\n',
     files={"f.dat": BASE, "f.dat.bak": OLD_BAK})
case("set with --wait on a file no editor has", ["--wait", "--set", "1.1=7", "f.dat"], 0,
     after={"f.dat": changed(BASE_LINES, {1: "7"})})
case("--wait without --set", ["--wait", "--get", "1.1", "f.dat"], 2,
     err=" vormix1: --wait: только с --set\n vormix1 --help - все опции\n")
case("set of 32767 and -32768, the column's ends", ["--set", "3.1=32767", "--set", "3.2=-32768.9", "f.dat"], 0,
     after={"f.dat": changed(BASE_LINES, {121: "32767", 122: "-32768"})})

# ---- diff ---------------------------------------------------------------------------------
OTHER = changed(BASE_LINES, {1: "250", 125: "-1"})
case("diff of equal files", ["--diff", "f.dat", "g.dat"], 0, files={"f.dat": BASE, "g.dat": BASE})
case("diff: the values that differ", ["--diff", "f.dat", "g.dat"], 1, files={"f.dat": BASE, "g.dat": OTHER},
     out="1.1   #1    ДИАГР. РАСТЯЖЕНИЯ   0.5  250\n3.5   #125  ГРАДИЕНТ ПО ВЫБОРУ  %s  -1\n" % BASE_LINES[124])
case("diff as TSV", ["--diff", "--tsv", "f.dat", "g.dat"], 1, files={"f.dat": BASE, "g.dat": OTHER},
     out="place\tposition\tname\tvalue1\tvalue2\n1.1\t1\tДИАГР. РАСТЯЖЕНИЯ\t0.5\t250\n"
         "3.5\t125\tГРАДИЕНТ ПО ВЫБОРУ\t%s\t-1\n" % BASE_LINES[124])
case("diff as JSON", ["--diff", "--json", "f.dat", "g.dat"], 1, files={"f.dat": BASE, "g.dat": OTHER},
     out=lambda text: [(i["place"], i["values"]) for i in json.loads(text)] ==
     [("1.1", ["0.5", "250"]), ("3.5", [BASE_LINES[124], "-1"])])
case("diff with extra text: the values alike, the notice told", ["--diff", "f.dat", "g.dat"], 0,
     files={"f.dat": BASE, "g.dat": BASE + b"notes\r\n"}, err=" Файл g.dat: после 167-го числа есть ещё текст\n")

# A value one file lacks is a difference, whichever file is named first.
CUT = data(BASE_LINES[:166])
CUT_NOTICE = " Файл cut.dat прочитан не полностью (чисел: 166 из 167)\n"
LAST = "4.17  #167  РАЗМЕР-СТЬ СЕТКИ N  "
WHOLE_AND_CUT = {"f.dat": BASE, "cut.dat": CUT}
case("diff of a whole file and a cut one", ["--diff", "f.dat", "cut.dat"], 1, files=WHOLE_AND_CUT,
     out=LAST + "166.25  (нет)\n", err=CUT_NOTICE)
case("diff of a cut file and a whole one", ["--diff", "cut.dat", "f.dat"], 1, files=WHOLE_AND_CUT,
     out=LAST + "(нет)  166.25\n", err=CUT_NOTICE)
case("diff of a whole file and a cut one, as TSV", ["--diff", "--tsv", "f.dat", "cut.dat"], 1, files=WHOLE_AND_CUT,
     out="place\tposition\tname\tvalue1\tvalue2\n4.17\t167\tРАЗМЕР-СТЬ СЕТКИ N\t166.25\t\n", err=CUT_NOTICE)
case("diff of a cut file and a whole one, as JSON", ["--diff", "--json", "--shown", "cut.dat", "f.dat"], 1,
     files=WHOLE_AND_CUT, err=CUT_NOTICE,
     out=lambda text: [(i["place"], i["values"], i["shown"]) for i in json.loads(text)] ==
     [("4.17", [None, "166.25"], [None, "166.25000000000000000000"])])
case("diff of a cut file and one whose last value is 0", ["--diff", "cut.dat", "z.dat"], 1,
     files={"cut.dat": CUT, "z.dat": changed(BASE_LINES, {167: "0"})}, out=LAST + "(нет)  0\n", err=CUT_NOTICE)
case("diff of two files cut alike", ["--diff", "cut.dat", "cut.dat"], 0, files={"cut.dat": CUT},
     err=CUT_NOTICE * 2)

# ---- check --------------------------------------------------------------------------------
case("check of a clean file", ["--check", "f.dat"], 0)
case("check of an incomplete file: no .bak promised", ["--check", "f.dat"], 1, files={"f.dat": BASE[:40]},
     err=" Файл f.dat прочитан не полностью (чисел: 7 из 167)\n")
case("check of a number no double takes", ["--check", "f.dat"], 1, files={"f.dat": changed(BASE_LINES, {3: "1e999"})},
     err=" Файл f.dat прочитан не полностью (чисел: 166 из 167)\n"
         " Файл f.dat: чисел больше, чем вмещает double: 1 (первое - №3, место 1.3)\n")
case("check of a directory: no save promised", ["--check", "d"], 1, files={"d/": None},
     err=" Файл d не прочитан (не обычный файл: каталог)\n", posix_only=True)
case("check of an integer outside 16 bits", ["--check", "f.dat"], 1, files={"f.dat": changed(BASE_LINES, {121: "70000"})},
     err=" Файл f.dat: целых вне -32768..32767: 1 (первое - №121, место 3.1, прочитано как 4464)\n")
case("check of integers outside 16 bits, the first told", ["--check", "f.dat"], 1,
     files={"f.dat": changed(BASE_LINES, {122: "-40000", 130: "65535"})},
     err=" Файл f.dat: целых вне -32768..32767: 2 (первое - №122, место 3.2, прочитано как 25536)\n")
case("check of the 16-bit column's ends", ["--check", "f.dat"], 0,
     files={"f.dat": changed(BASE_LINES, {121: "32767", 122: "-32768", 123: "+7", 124: "-0"})})
case("get of an integer outside 16 bits: as read, the notice told", ["--get", "3.1", "f.dat"], 0, out="4464\n",
     files={"f.dat": changed(BASE_LINES, {121: "70000"})},
     err=" Файл f.dat: целых вне -32768..32767: 1 (первое - №121, место 3.1, прочитано как 4464)\n")
# Nothing is written, so nothing is said of where unsaved values would go.
for args, out in ((["--check", "f.dat"], ""), (["--get", "1.1", "f.dat"], "0.5\n"),
                  (["--list", "--tsv", "f.dat"], list_tsv_plain), (["--diff", "f.dat", "f.dat"], "")):
    case("a read-only file: %s says nothing of a save" % args[0], args, 0, out=out, modes={"f.dat": 0o444})

# ---- A missing file ----------------------------------------------------------------------
MISSING = " Нет такого файла: none.dat\n"
for args in (["--get", "1.1", "none.dat"], ["--list", "none.dat"], ["--list", "--json", "none.dat"],
             ["--check", "none.dat"], ["--diff", "f.dat", "none.dat"], ["--diff", "none.dat", "f.dat"]):
    case("a missing file: " + " ".join(args), args, 2, err=MISSING, after={"none.dat": None})
case("set on a missing file: refused, nothing made", ["--set", "1.1=250", "tpyo.dat"], 2, files={},
     err=" Нет такого файла: tpyo.dat (новый файл из нулей: --set ... --new)\n", after={"tpyo.dat": None})
case("set on a missing file: a refused text is told first, the file never looked at", ["--set", "1.1=E5", "tpyo.dat"],
     2, files={}, err=' Текст для 1.1 не принят: "E5" - E не может быть первым знаком\n',
     after={"tpyo.dat": None})

# ---- The command line ---------------------------------------------------------------------
case("an unknown option", ["--bogus", "f.dat"], 2,
     err=" vormix1: --bogus: нет такой опции (файл с таким именем: vormix1 -- ИМЯ или ./ИМЯ)\n"
         " vormix1 --help - все опции\n")
case("two commands", ["--list", "--check", "f.dat"], 2,
     err=" vormix1: --check: одна команда за раз\n vormix1 --help - все опции\n")
case("--get without its value", ["--get"], 2,
     err=" vormix1: --get: нет значения после опции\n vormix1 --help - все опции\n")
case("--diff of one file", ["--diff", "f.dat"], 2,
     err=" vormix1: --diff сравнивает два файла\n vormix1 --help - все опции\n")
case("--terminal with a command", ["--terminal", "--list", "f.dat"], 2,
     err=" vormix1: --terminal: только для редактирования\n vormix1 --help - все опции\n", posix_only=True)
# Windows' program edits in its window only: --terminal is refused, the file untouched.
for args in (["--terminal", "f.dat"], ["--terminal", "--list", "f.dat"]):
    case("--terminal on Windows: " + " ".join(args), args, 2, windows_only=True, after={"f.dat": BASE},
         err=" vormix1: --terminal: на Windows нет: редактор открывается в окне\n vormix1 --help - все опции\n")
case("--list of two files", ["--list", "f.dat", "f.dat"], 2,
     err=" vormix1: нужно одно имя файла\n vormix1 --help - все опции\n")
case("--new without --set", ["--new", "--check", "f.dat"], 2,
     err=" vormix1: --new: только с --set\n vormix1 --help - все опции\n")
case("--new for the editor", ["--new", "f.dat"], 2, err=" vormix1: --new: только с --set\n vormix1 --help - все опции\n")
case("--tsv with --set", ["--tsv", "--set", "1.1=1", "f.dat"], 2,
     err=" vormix1: --tsv, --json, --shown, --typed и --help-lines - только с --list, --get, --diff\n"
         " vormix1 --help - все опции\n")
case("a file named like an option, after --", ["--check", "--", "--list"], 0, files={"--list": BASE})
case("the editor on a file named like an option, after --", ["--", "--list"], 1, files={},
     out=lambda text: text.startswith(" Новый файл: --list\n\a\a"), after={"--list": None}, posix_only=True)

case("a result that cannot be written is no success", ["--list", "f.dat"], 2, err=" vormix1: вывод не записан\n",
     full_output=True, posix_only=True)
case("nothing to write, nothing to fail", ["--check", "f.dat"], 0, full_output=True, posix_only=True)

# ---- Character sets of the locale (POSIX) ----------------------------------------------------
for locale, codec in [("ru_RU.KOI8-R", "koi8_r"), ("ru_RU.CP1251", "cp1251"), ("ru_RU.IBM866", "cp866")]:
    case("get by name in " + codec, ["--get", "диагр. растяжения".encode(codec), "f.dat"], 0, out="0.5\n",
         env={"LC_ALL": locale}, posix_only=True)
    case("list as TSV in " + codec, ["--list", "--tsv", "f.dat"], 0, env={"LC_ALL": locale}, posix_only=True,
         out=lambda text, codec=codec: text.split(b"\n")[1] == "1.1\t1\tДИАГР. РАСТЯЖЕНИЯ\t0.5".encode(codec))
    case("set with a Cyrillic Е in " + codec, ["--set", "1.1=1Е2".encode(codec), "f.dat"], 0, env={"LC_ALL": locale},
         after={"f.dat": changed(BASE_LINES, {1: "100"})}, posix_only=True)
    case("a refusal in " + codec, ["--set", "1.1=ы".encode(codec), "f.dat"], 2, env={"LC_ALL": locale},
         err=(' Текст для 1.1 не принят: "ы" - в числе только цифры, \'-\', \'.\' и E (e, Е, е)\n').encode(codec),
         posix_only=True)


# ---- The messages' language ------------------------------------------------------------------
# The program's own messages follow the locale: LC_ALL, then LC_MESSAGES, then
# LANG; English for en_*, Russian for any other and for none. The usage line,
# the new file's notice and the graphics start's own words stay Russian.
ENGLISH = [{"LC_ALL": None, "LANG": "en_US.UTF-8"}, {"LC_ALL": None, "LC_MESSAGES": "en_GB.UTF-8", "LANG": "ru_RU.UTF-8"}]
RUSSIAN = [{"LC_ALL": None, "LANG": "ru_RU.UTF-8"}, {"LC_ALL": None, "LC_MESSAGES": None, "LANG": None},
           {"LC_ALL": "ru_RU.UTF-8", "LANG": "en_US.UTF-8"}, {"LC_ALL": "C", "LANG": "en_US.UTF-8"}]
SEE_HELP = {"ru": " vormix1 --help - все опции\n", "en": " vormix1 --help lists every option\n"}
WHOLE_HELP = {"ru": "Примеры:", "en": "Examples:"}
LANGUAGE_ROWS = [  # name, args, status, files, what each language says on standard error, then on standard output
    ("an unknown option", ["--bogus", "f.dat"], 2, None,
     {"ru": " vormix1: --bogus: нет такой опции (файл с таким именем: vormix1 -- ИМЯ или ./ИМЯ)\n" + SEE_HELP["ru"],
      "en": " vormix1: --bogus: no such option (for a file of that name: vormix1 -- NAME or ./NAME)\n" + SEE_HELP["en"]},
     None),
    ("a set on a missing file", ["--set", "1.1=250", "tpyo.dat"], 2, {},
     {"ru": " Нет такого файла: tpyo.dat (новый файл из нулей: --set ... --new)\n",
      "en": " No such file: tpyo.dat (a new file of zeros: --set ... --new)\n"}, None),
    ("a refused text", ["--set", "1.1=E5", "f.dat"], 2, None,
     {"ru": ' Текст для 1.1 не принят: "E5" - E не может быть первым знаком\n',
      "en": ' Text for 1.1 refused: "E5" - E cannot come first\n'}, None),
    ("a shared name", ["--get", "градиент по выбору", "f.dat"], 2, None,
     {"ru": ' Имя "градиент по выбору" носят несколько параметров (3.5, 3.6): укажите место\n',
      "en": ' Name "градиент по выбору" is shared by several parameters (3.5, 3.6): give the place\n'}, None),
    ("an incomplete file", ["--check", "f.dat"], 1, {"f.dat": BASE[:40]},
     {"ru": " Файл f.dat прочитан не полностью (чисел: 7 из 167)\n",
      "en": " File f.dat read in part (numbers: 7 of 167)\n"}, None),
    ("an integer outside 16 bits", ["--check", "f.dat"], 1, {"f.dat": changed(BASE_LINES, {121: "70000"})},
     {"ru": " Файл f.dat: целых вне -32768..32767: 1 (первое - №121, место 3.1, прочитано как 4464)\n",
      "en": " File f.dat: integers outside -32768..32767: 1 (the first: #121, place 3.1, read as 4464)\n"}, None),
    ("-h", ["-h"], 0, None, None,
     {"ru": HELP_HINT, "en": "vormix1 - editor of a simulation's data file (167 numbers)\n"
                             "All options and examples: vormix1 --help\n"}),
    ("--help", ["--help"], 0, None, None,
     {language: (lambda text, language=language: all(option in text.decode() for option in OPTIONS) and
                 WHOLE_HELP[language] in text.decode() and WHOLE_HELP["en" if language == "ru" else "ru"] not in
                 text.decode()) for language in ("ru", "en")}),
]
for name, args, status, files, err, out in LANGUAGE_ROWS:
    for language, envs in (("en", ENGLISH), ("ru", RUSSIAN)):
        for k, env in enumerate(envs):
            told = ", ".join("%s=%s" % (key, value) if value else "no " + key for key, value in env.items())
            # Under Wine the first of each language, and the unset locale, whose
            # Unix command line Wine reads as ASCII: only where the arguments are.
            ascii_args = all(arg.isascii() for arg in args)
            case("%s in %s (%s)" % (name, "English" if language == "en" else "Russian", told), args, status,
                 files=files, err=err[language] if err else "", out=out[language] if out else "", env=env,
                 after={"tpyo.dat": None} if files == {} else None,
                 posix_only=not (k == 0 or (env is RUSSIAN[1] and ascii_args)))
# The description's texts stay as they are: the usage line, the new file's
# notice, the graphics start's lines; what the program adds to them follows the locale.
case("no argument in English: the usage as always, how to open a file in English", [], 0,
     out=USAGE + " The file chooser did not open. Open a .dat file with vormix1\n"
                 " (in the file manager: \"Open With\") or in a terminal: vormix1 FILE\n",
     env=dict(ENGLISH[0], DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent"), posix_only=True)
case("the editor with no display in English: the notices as always, the reason in English", ["--", "--list"], 1,
     files={}, after={"--list": None}, posix_only=True, env=ENGLISH[0],
     out=lambda text: text.decode().startswith(" Новый файл: --list\n\a\a\nОшибка при инициализации графической "
                                               "системы:\n The window does not open: neither a display") and
     text.decode().endswith("Нажмите любую клавишу для остановки\n"))

# ---- Round trips through set, every parameter at once ----------------------------------------
def round_trip(run, folder):
    """list --typed of a file, each value set into a file of zeros: the same
    bytes; get of every place gives list's values. Also that typing the
    file's own text need not give the value back (why --typed is there)."""
    start = changed(BASE_LINES, {3: "0.41999999999999998446", 4: "0.42000000000000003997", 153: "%.20g" % 1e-100,
                                 154: "%.20g" % -1.7976931348623157e100, 125: "-32768"})
    write(folder, "start.dat", start)
    status, out, _ = run(["--list", "--tsv", "--typed", "start.dat"])
    rows = [line.split("\t") for line in out.decode().split("\n")[1:-1]]
    sets = [arg for row in rows for arg in ("--set", "#%s=%s" % (row[1], row[4]))]
    status, _, err = run(sets + ["--new", "copy.dat"])
    problems = []
    if status != 0 or read(folder, "copy.dat") != start:
        problems.append("list --typed does not come back through set (status %d): %s" % (status, err))
    gets = [arg for row in rows for arg in ("--get", row[0])]
    status, out, _ = run(gets + ["start.dat"])
    if out.decode().split("\n")[:-1] != [row[3] for row in rows]:
        problems.append("get of every place is not list's values")
    status, out, _ = run(["--get", "1.4", "start.dat"])
    run(["--set", "1.4=" + out.decode().strip(), "--new", "drift.dat"])
    status, out, _ = run(["--get", "1.4", "drift.dat"])
    if out != b"0.42000000000000009548\n":
        problems.append("the file's own text typed again gave %r" % out)
    return problems


# ---- Sets at once, and a closed standard output ------------------------------------------------
def parallel_sets(start, folder):
    """Twenty --set at once on one file, each on another place: each waits for
    the one before, so every one says it is done and is in the file. The .bak
    rules hold as for sets one after another: a clean file gets none; of an
    incomplete one (7 numbers) the first set keeps the original as .bak and
    says so, the others read a whole file."""
    problems = []
    incomplete = BASE[:40]
    for start_bytes, notices in [(BASE, 0), (incomplete, 1)]:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        write(folder, "f.dat", start_bytes)
        runs = [start(["--set", "1.%d=%d" % (k + 1, 1000 + k), "f.dat"]) for k in range(20)]
        told = []
        for k, run in enumerate(runs):
            out, err = run.communicate(timeout=300)
            if run.returncode != 0:
                problems.append("set of 1.%d: status %d, %s" % (k + 1, run.returncode, shown(err)))
            if err:
                told.append(err)
        notice = " Файл f.dat прочитан не полностью (чисел: 7 из 167)".encode()
        if len(told) != notices or not all(text.startswith(notice) for text in told):
            problems.append("said: %r" % told)
        lines = BASE_LINES if notices == 0 else BASE_LINES[:7] + ["0"] * 160
        expected = changed(lines, {k + 1: str(1000 + k) for k in range(20)})
        if read(folder, "f.dat") != expected:
            problems.append("the file is %s" % shown(read(folder, "f.dat")))
        left = sorted(name for name in os.listdir(folder) if name != "f.dat")
        if left != ([] if notices == 0 else ["f.dat.bak"]) or (notices and read(folder, "f.dat.bak") != incomplete):
            problems.append("beside the file: %r" % left)
    return problems


def set_held_too_long(start, folder):
    """A set that another set keeps waiting past its bound (the lock the sets
    take, held here) gives up: status 4, a message, the file as it was."""
    import fcntl
    write(folder, "f.dat", BASE)
    holder = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(holder, fcntl.LOCK_EX)
    try:
        run = start(["--set", "1.1=7", "f.dat"])
        _, err = run.communicate(timeout=300)
    finally:
        os.close(holder)
    problems = []
    if run.returncode != 4 or "занят другими --set" not in err.decode():
        problems.append("status %d, %s" % (run.returncode, shown(err)))
    if read(folder, "f.dat") != BASE or os.listdir(folder) != ["f.dat"]:
        problems.append("the file was touched: %r" % os.listdir(folder))
    return problems


def closed_output(start, folder):
    """A result to a closed standard output (>&-) is lost: no success, as on a
    full disk; a command with nothing to write still succeeds."""
    write(folder, "f.dat", BASE)
    problems = []
    for argv, status, said in [(["--get", "1.1", "f.dat"], 2, " vormix1: вывод не записан\n"),
                               (["--check", "f.dat"], 0, "")]:
        run = start(argv, close_output=True)
        _, err = run.communicate(timeout=120)
        if run.returncode != status or err.decode() != said:
            problems.append("%r: status %d, %s" % (argv, run.returncode, shown(err)))
    return problems


# ---- The driver ------------------------------------------------------------------------------


def write(folder, name, content):
    path = os.path.join(folder, name)
    if name.endswith("/"):
        os.mkdir(path)
    else:
        with open(path, "wb") as f:
            f.write(content)


def read(folder, name):
    path = os.path.join(folder, name)
    if not os.path.lexists(path):
        return None
    if os.path.isdir(path):
        return "directory"
    with open(path, "rb") as f:
        return f.read()


def shown(content):
    """Bytes as a failure message shows them: as text, cut short."""
    if not isinstance(content, bytes):
        return repr(content)
    text = content.decode(errors="backslashreplace")
    return repr(text if len(text) < 400 else text[:400] + "...")


def judge(expected, actual, codec_free):
    """A function judges the text (bytes in a case of another character set)."""
    if callable(expected):
        try:
            return bool(expected(actual.decode() if codec_free else actual))
        except (UnicodeDecodeError, ValueError, KeyError, IndexError):
            return False
    if isinstance(expected, str):
        expected = expected.encode()
    return expected == actual


def run_program(command, **kwargs):
    """One command line of the program: standard input empty, as a script's,
    never the terminal the tests were started from."""
    return subprocess.run(command, stdin=subprocess.DEVNULL, timeout=120, **kwargs)


def start_wine(wine_sh, wine_prefix, program):
    """One Wine server kept for the whole table, its services started with no
    pipe of a row's: a Wine start whose output is read otherwise waits for
    Wine's services to end, seconds a row. The server ends a minute after the
    last program, should this run be stopped before stop_wine."""
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run_program(["bash", wine_sh, wine_prefix, program, "--version"], **quiet)  # makes the prefix
    env = dict(os.environ, WINEPREFIX=os.path.realpath(wine_prefix), WINEDEBUG="-all")
    run_program(["wineserver", "-w"], env=env, **quiet)  # a server already running takes no -p
    if run_program(["wineserver", "-p60"], env=env, **quiet).returncode != 0:
        print("note: another Wine server holds the prefix; each row waits for Wine's services")
    run_program(["bash", wine_sh, wine_prefix, program, "--version"], **quiet)
    return env


def stop_wine(env):
    subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, timeout=60)


def row_environment(folder, windows):
    """The program's temporary files in the row's folder. Not under Wine: the
    Windows program takes %TEMP% from its prefix, and Wine would put its
    server's socket in TMPDIR, so a new server, seconds long, for each row."""
    env = dict(os.environ, LC_ALL="C.UTF-8")
    if not windows:
        env["TMPDIR"] = folder
    return env


def main():
    args = sys.argv[1:]
    prefix = []
    windows = False
    if args[0] == "--wine":
        prefix = ["bash", args[1], args[2]]
        args = args[3:]
        windows = True
    program, source_root = os.path.abspath(args[0]), args[1]
    global VERSION
    with open(os.path.join(source_root, "CMakeLists.txt")) as f:
        VERSION = re.search(r"^project\(vormix1 VERSION ([0-9.]+)", f.read(), re.M).group(1)
    wine_env = start_wine(prefix[1], prefix[2], program) if windows else None
    try:
        return run_table(prefix, program, windows)
    finally:
        if wine_env:
            stop_wine(wine_env)


def run_table(prefix, program, windows):
    failures = 0
    for c in CASES:
        if (windows and c["posix_only"]) or (not windows and c["windows_only"]):
            continue
        with tempfile.TemporaryDirectory(prefix="vormix1-script-") as folder:
            for name, content in c["files"].items():
                write(folder, name, content)
            for name, mode in c["modes"].items():
                os.chmod(os.path.join(folder, name), mode)
            before = {name.rstrip("/"): read(folder, name.rstrip("/")) for name in c["files"]}
            env = row_environment(folder, windows)
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            env.update(c["env"])
            env = {key: value for key, value in env.items() if value is not None}  # None: not set at all
            argv = [a if isinstance(a, bytes) else a.encode() for a in c["args"]]
            if c["full_output"]:  # standard output on a full disk
                with open("/dev/full", "wb") as full:
                    result = run_program(prefix + [program.encode()] + argv, cwd=folder, env=env, stdout=full,
                                         stderr=subprocess.PIPE)
                result.stdout = b""
            else:
                result = run_program(prefix + [program.encode()] + argv, cwd=folder, env=env, capture_output=True)
                # Wine under a heavy load now and then fails to start a program:
                # status 1 with not a byte said, which the program never gives.
                if windows and result.returncode == 1 and not result.stdout and not result.stderr:
                    print("note %s: Wine gave status 1 with no output; run again" % c["name"])
                    result = run_program(prefix + [program.encode()] + argv, cwd=folder, env=env,
                                         capture_output=True)
            problems = []
            if result.returncode != c["status"]:
                problems.append("status %d, not %d" % (result.returncode, c["status"]))
            codec_free = not c["env"]
            if not judge(c["out"], result.stdout, codec_free):
                problems.append("standard output: " + shown(result.stdout))
            if not judge(c["err"], result.stderr, codec_free):
                problems.append("standard error: " + shown(result.stderr))
            for name, content in before.items():
                expected = c["after"].get(name, content)
                if read(folder, name) != expected:
                    problems.append("%s is %s" % (name, shown(read(folder, name))))
            for name, expected in c["after"].items():
                if name not in before and read(folder, name) != expected:
                    problems.append("%s is %s" % (name, shown(read(folder, name))))
            if problems:
                failures += 1
                print("FAIL %s: vormix1 %r\n  %s" % (c["name"], c["args"], "\n  ".join(problems)))
            else:
                print("ok   %s" % c["name"])

    with tempfile.TemporaryDirectory(prefix="vormix1-script-") as folder:
        def run(argv):
            env = row_environment(folder, windows)
            r = run_program(prefix + [program] + argv, cwd=folder, env=env, capture_output=True)
            return r.returncode, r.stdout, r.stderr
        problems = round_trip(run, folder)
        for problem in problems:
            print("FAIL round trip: " + problem)
        failures += len(problems)
        if not problems:
            print("ok   round trip of every parameter through set")

    def start_in(folder):
        def start(argv, close_output=False):
            # Rescue files, and Wine's own, apart from the files looked at.
            env = dict(os.environ, LC_ALL="C.UTF-8", TMPDIR=os.path.join(folder, os.pardir, "tmp"))
            closing = (lambda: os.close(1)) if close_output else None
            return subprocess.Popen(prefix + [program] + argv, cwd=folder, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, preexec_fn=closing)
        return start

    for what, scenario, posix_only in [("twenty sets at once all land", parallel_sets, False),
                                       ("a set kept waiting too long changes nothing", set_held_too_long, True),
                                       ("a closed standard output is no success", closed_output, True)]:
        if windows and posix_only:
            continue
        with tempfile.TemporaryDirectory(prefix="vormix1-script-") as top:
            folder = os.path.join(top, "work")
            os.mkdir(folder)
            os.mkdir(os.path.join(top, "tmp"))
            problems = scenario(start_in(folder), folder)
        for problem in problems:
            print("FAIL %s: %s" % (what, problem))
        failures += len(problems)
        if not problems:
            print("ok   " + what)

    print("%d of the cases failed" % failures if failures else "every case passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
