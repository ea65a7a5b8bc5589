// The options for scripts in process against the editor itself: random series
// of --set give the bytes that typing the same texts in the headless editor
// gives, and --check and --diff over the load's cases of unclean files.
#include <gtest/gtest.h>

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/run.h"
#include "data/item_catalogue.h"
#include "data/parameter_set.h"
#include "host/save_faults.h"
#include "machine/cp866.h"
#include "machine/headless/headless.h"
#include "machine/keys.h"
#include "screen/layout.h"
#include "support/load_cases.h"
#include "support/screen_check.h"
#include "support/process.h"
#include "support/temp.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t key_ru_d = 0x2600 | 0xA4; // д, a yes to the exit box

std::string read_bytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

// The program's run in this process with these arguments; its status, and
// what it wrote to standard output into *output when asked.
int run_program(std::vector<std::string> arguments, std::string* output = nullptr)
{
    arguments.insert(arguments.begin(), "vormix1");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    FILE* captured = std::tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(captured), STDOUT_FILENO);
    int status = run(static_cast<int>(arguments.size()), argv.data());
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::rewind(captured);
    std::string text;
    for (int c; (c = std::fgetc(captured)) != EOF;) text += static_cast<char>(c);
    std::fclose(captured);
    if (output != nullptr) *output = text;
    return status;
}

// The program's run in a child process, as Debian's unprivileged user where
// this runs as root, so that a file's mode holds for it: its status (125:
// the user could not be taken) and what it told the console.
struct child_run {
    int status;
    std::string console;
};

child_run run_unprivileged(const std::vector<std::string>& arguments)
{
    constexpr uid_t nobody = 65534;
    int ends[2];
    if (pipe(ends) != 0) return {-1, "no pipe"};
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        headless_reset();
        bool taken = geteuid() != 0 || (setgroups(0, nullptr) == 0 && setresgid(nobody, nobody, nobody) == 0 &&
                                        setresuid(nobody, nobody, nobody) == 0);
        int status = taken ? run_program(arguments) & 0xFF : 125;
        const std::string& console = headless_console();
        for (size_t at = 0; at < console.size();) {
            ssize_t n = write(ends[1], console.data() + at, console.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        _exit(status);
    }
    close(ends[1]);
    std::string console = read_until_closed(ends[0]);
    close(ends[0]);
    int wait_status = wait_bounded(child, 20000);
    return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1, console};
}

// A clean file: every value different, and as the program writes it.
std::string clean_file()
{
    std::string text;
    for (int k = 0; k < 167; k++) {
        if (k >= 120 && k < 150) text += std::to_string(k * 37 - 5000);
        else text += std::to_string(k) + "." + std::to_string(k % 4 == 0 ? 5 : 25);
        text += "\r\n";
    }
    return text;
}

class Script : public testing::Test {
protected:
    fs::path folder; // this test's own

    void SetUp() override
    {
        folder = make_temp_directory("script");
        ASSERT_FALSE(folder.empty());
        setenv("LC_ALL", "C.UTF-8", 1); // the arguments' Cyrillic in UTF-8
        headless_reset();
    }
    void TearDown() override { remove_temp_directory(folder); }
    std::string file(const std::string& name) const { return (folder / name).string(); }
};

// ---- Set against typing ----------------------------------------------------------

struct assignment {
    int column;       // 0-3
    int row;
    std::string text; // CP866, as typed into the edit box
};

// A text of the form the edit box takes: sign, digits, point, digits, an
// exponent letter of the four, its sign and digits; for the 16-bit column a
// number within its range.
std::string random_text(std::mt19937& random, int column)
{
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto digits = [&](int most) {
        std::string d;
        for (int k = pick(most + 1); k > 0; k--) d += static_cast<char>('0' + pick(10));
        return d;
    };
    std::string text = pick(3) == 0 ? "-" : "";
    if (column == 2) {
        text += std::to_string(pick(32768));
        if (pick(3) == 0) text += "." + digits(3);
        return text;
    }
    text += digits(9);
    if (pick(2) == 0) text += "." + digits(12);
    if (text.empty()) text = "0";
    if (pick(3) == 0) {
        const char* const letters[4] = {"E", "e", "Е"_cp866, "е"_cp866};
        text += letters[pick(4)];
        if (pick(2) == 0) text += "-";
        text += std::to_string(pick(128));
    }
    return text;
}

std::string utf8_of(const std::string& cp866)
{
    std::string text;
    for (unsigned char c : cp866) {
        char bytes[3];
        text.append(bytes, utf8_from_cp866(c, bytes));
    }
    return text;
}

// The editor on name, the texts typed into their items in order, then Esc and yes.
int type_into(const std::string& name, const std::vector<assignment>& series)
{
    headless_reset();
    parameter_set = {};
    reset_cursor();
    int column = 0;
    for (const assignment& a : series) {
        for (; column != a.column; column = (column + 1) % 4) headless_type({key_tab});
        headless_type({key_home});
        for (int k = 0; k < a.row; k++) headless_type({key_down});
        headless_type({key_enter});
        headless_type_text(a.text.c_str());
        headless_type({key_enter});
    }
    headless_type({key_esc});
    headless_type({key_ru_d});
    return run_program({name});
}

TEST_F(Script, RandomSeriesOfSetGiveTheBytesOfTypingThem)
{
    std::mt19937 random(18);
    const std::string starts[2] = {clean_file(), "1 2 3 and words\r\n"}; // the second keeps a .bak
    for (int series_number = 0; series_number < 60; series_number++) {
        SCOPED_TRACE("series " + std::to_string(series_number));
        std::vector<assignment> series;
        std::vector<std::string> arguments;
        for (int k = 1 + static_cast<int>(random() % 6); k > 0; k--) {
            int column = static_cast<int>(random() % 4);
            int row = static_cast<int>(random() % static_cast<unsigned>(item_counts[column]));
            series.push_back({column, row, random_text(random, column)});
            arguments.push_back("--set");
            arguments.push_back(std::to_string(column + 1) + "." + std::to_string(row + 1) + "=" +
                                utf8_of(series.back().text));
        }
        const std::string& start = starts[series_number % 2];
        std::string typed = file("typed" + std::to_string(series_number) + ".dat");
        std::string set = file("set" + std::to_string(series_number) + ".dat");
        write_bytes(typed, start);
        write_bytes(set, start);
        ASSERT_EQ(0, type_into(typed, series));
        ASSERT_EQ(0, headless_keys_pending());
        arguments.push_back(set);
        std::string trace;
        for (const std::string& argument : arguments) trace += argument + " ";
        SCOPED_TRACE(trace);
        ASSERT_EQ(0, run_program(arguments));
        EXPECT_EQ(read_bytes(typed), read_bytes(set));
        EXPECT_EQ(fs::exists(typed + ".bak"), fs::exists(set + ".bak"));
        if (fs::exists(set + ".bak")) {
            EXPECT_EQ(start, read_bytes(set + ".bak"));
        }
    }
}

// ---- Check and diff over the unclean files ----------------------------------------

TEST_F(Script, CheckPassesOnlyAWholeCleanFile)
{
    std::string clean = file("clean.dat");
    write_bytes(clean, clean_file());
    headless_reset();
    std::string output;
    EXPECT_EQ(0, run_program({"--check", clean}, &output));
    EXPECT_EQ("", output);
    EXPECT_EQ("", headless_console());
    int n = 0;
    for (const load_case& c : incomplete_load_cases(clean_file(), read_bytes(VORMIX1_TEST_DATA "/short.dat"))) {
        SCOPED_TRACE(c.what);
        std::string name = file("case" + std::to_string(n++) + ".dat");
        write_bytes(name, c.text);
        headless_reset();
        EXPECT_EQ(1, run_program({"--check", name}, &output));
        EXPECT_EQ("", output);
        // Only what the load found: a check keeps no .bak, so none is promised.
        std::string notice = c.numbers == 167 ? std::string(" Файл "_cp866) + name + ": после 167-го числа есть ещё текст\n"_cp866
                                              : std::string(" Файл "_cp866) + name + " прочитан не полностью (чисел: "_cp866 +
                                                    std::to_string(c.numbers) + " из 167)\n"_cp866;
        EXPECT_EQ(0u, headless_console().find(notice)) << headless_console();
        EXPECT_EQ(0, headless_waited_milliseconds()) << "a script does not wait";
        EXPECT_EQ(c.text, read_bytes(name)) << "a check writes nothing";
        EXPECT_FALSE(fs::exists(name + ".bak"));
    }
}

TEST_F(Script, CheckNamesTheNumberNoDoubleTakesAndTheEmptyFile)
{
    const struct {
        const char* what;
        std::string text;
        std::string tail; // the check's own line after the load's notice
    } cases[] = {
        {"1e400 on line 11", replace_line(clean_file(), 10, "1e400"),
         ": чисел больше, чем вмещает double: 1 (первое - №11, место 1.11)\n"_cp866},
        {"an empty file", "", " пуст (чисел: 0 из 167)\n"_cp866},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = file("range.dat");
        write_bytes(name, c.text);
        headless_reset();
        EXPECT_EQ(1, run_program({"--check", name}));
        std::string line = std::string(" Файл "_cp866) + name + c.tail;
        const std::string& console = headless_console();
        ASSERT_GE(console.size(), line.size());
        EXPECT_EQ(line, console.substr(console.size() - line.size()));
    }
}

// Whatever a file's faults, diff compares the values the editor would show.
TEST_F(Script, DiffComparesWhatTheLoadReadAndTellsTheNotices)
{
    std::string clean = file("clean.dat");
    write_bytes(clean, clean_file());
    int n = 0;
    for (const load_case& c : incomplete_load_cases(clean_file(), read_bytes(VORMIX1_TEST_DATA "/short.dat"))) {
        SCOPED_TRACE(c.what);
        std::string name = file("case" + std::to_string(n++) + ".dat");
        write_bytes(name, c.text);
        // What differs, by the load itself: the values as the file writes them,
        // and where the file has no number, an empty field.
        std::string tsv, expected = "place\tposition\tname\tvalue1\tvalue2\n";
        ASSERT_EQ(0, run_program({"--list", "--tsv", clean}, &tsv));
        std::string other;
        headless_reset();
        run_program({"--list", "--tsv", name}, &other);
        std::istringstream a(tsv), b(other);
        std::string line_a, line_b, reversed = expected;
        int differing = 0;
        for (int position = 0; std::getline(a, line_a) && std::getline(b, line_b); position++) {
            bool lacking = c.lacking_from != 0 && position >= c.lacking_from;
            if (line_a == line_b && !lacking) continue;
            std::string value_b = lacking ? "" : line_b.substr(line_b.rfind('\t') + 1);
            std::string head = line_a.substr(0, line_a.rfind('\t') + 1);
            expected += line_a + "\t" + value_b + "\n";
            reversed += head + value_b + "\t" + line_a.substr(line_a.rfind('\t') + 1) + "\n";
            differing++;
        }
        headless_reset();
        std::string output;
        EXPECT_EQ(differing == 0 ? 0 : 1, run_program({"--diff", "--tsv", clean, name}, &output));
        EXPECT_EQ(expected, output);
        EXPECT_NE(std::string::npos, headless_console().find(name)) << "the notice names the file";
        headless_reset();
        EXPECT_EQ(differing == 0 ? 0 : 1, run_program({"--diff", "--tsv", name, clean}, &output)) << "the other way";
        EXPECT_EQ(reversed, output);
    }
}

// ---- What the notices promise -------------------------------------------------

// A file that may be read but not written: the options that only read say
// nothing of a save; --set says where the values went, not that a journal
// (which a script has none of) keeps them.
TEST_F(Script, ReadOnlyFileIsToldOnlyWhatHoldsForEachOption)
{
    std::string name = file("read-only.dat");
    write_bytes(name, clean_file());
    ASSERT_EQ(0, chmod(folder.c_str(), 0755));
    ASSERT_EQ(0, chmod(name.c_str(), 0444));
    const std::vector<std::string> reading[] = {
        {"--check", name}, {"--get", "1.1", name}, {"--list", "--json", name}, {"--diff", name, name}};
    for (const std::vector<std::string>& arguments : reading) {
        SCOPED_TRACE(arguments[0]);
        child_run run = run_unprivileged(arguments);
        if (run.status == 125) GTEST_SKIP() << "no unprivileged user to run as";
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.console);
    }
    child_run set = run_unprivileged({"--set", "1.1=5", name});
    EXPECT_EQ(255, set.status);
    EXPECT_EQ(0u, set.console.find(std::string(" Файл не записан: "_cp866) + name)) << set.console;
    EXPECT_EQ(std::string::npos, set.console.find("журнал"_cp866)) << set.console;
    EXPECT_EQ(clean_file(), read_bytes(name));
}

// A plan of one call of a kind failing with error.
save_fault_plan one_fault(save_fault save_fault_plan::*kind, int error)
{
    save_fault_plan plan = {};
    plan.*kind = {0, 1, error};
    return plan;
}

// A file the load cannot use: the options that only read tell what it
// found, --set also what its save will do of it (which it then does). The
// headless console keeps the bell the terminal's leaves out.
TEST_F(Script, NoticesOfAFileThatCannotBeUsedPromiseOnlyWhatFollows)
{
    std::string name = file("data.dat"), directory = file("folder");
    fs::create_directory(directory);
    const std::string unreadable = std::string(" Файл "_cp866) + name + " не читается ("_cp866 + std::strerror(EIO) + ")";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        save_fault_plan faults;
        int status;
        std::string console;
    } cases[] = {
        {"check of an unreadable file", {"--check", name}, one_fault(&save_fault_plan::read, EIO), 1,
         unreadable + "\n\a"},
        {"get of an unreadable file", {"--get", "1.1", name}, one_fault(&save_fault_plan::read, EIO), 2,
         unreadable + "\n\a"},
        {"set into an unreadable file", {"--set", "1.1=5", name}, one_fault(&save_fault_plan::read, EIO), 0,
         unreadable + ": все значения нулевые; прежний файл сохранится как "_cp866 + name + ".bak\n\a"},
        {"check of a file that refuses the lock", {"--check", name}, one_fault(&save_fault_plan::lock, ENOLCK), 0,
         ""},
        {"set into a file that refuses the lock", {"--set", "1.1=5", name}, one_fault(&save_fault_plan::lock, ENOLCK),
         0,
         std::string(" Файл "_cp866) + name + " не удалось запереть ("_cp866 + std::strerror(ENOLCK) +
             "): другой редактор этого файла не будет замечен\n\a"_cp866},
        {"check of a directory", {"--check", directory}, {}, 1,
         std::string(" Файл "_cp866) + directory + " не прочитан (не обычный файл: каталог)\n\a"_cp866},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(name, clean_file());
        fs::remove(name + ".bak");
        headless_reset();
        save_faults = c.faults;
        int status = run_program(c.arguments);
        save_faults = {};
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.console, headless_console());
    }
}

// A name that leads to no file: the options refuse it, and only --set --new makes it.
TEST_F(Script, MissingFileIsRefusedUnlessSetIsToldToMakeIt)
{
    std::string name = file("tpyo.dat");
    const std::vector<std::string> refused[] = {{"--check", name},       {"--get", "1.1", name},
                                                {"--list", name},        {"--diff", name, name},
                                                {"--set", "1.1=5", name}};
    for (const std::vector<std::string>& arguments : refused) {
        SCOPED_TRACE(arguments[0]);
        headless_reset();
        EXPECT_EQ(2, run_program(arguments));
        EXPECT_EQ(0u, headless_console().find(std::string(" Нет такого файла: "_cp866) + name)) << headless_console();
        EXPECT_EQ(std::string::npos, headless_console().find("Новый файл"_cp866));
        EXPECT_FALSE(fs::exists(name));
    }
    headless_reset();
    EXPECT_EQ(0, run_program({"--set", "1.1=5", "--new", name}));
    EXPECT_EQ(std::string(" Новый файл: "_cp866) + name + "\n\a\a", headless_console());
    std::string zeros_but_the_first = "5\r\n";
    for (int k = 1; k < 167; k++) zeros_but_the_first += "0\r\n";
    EXPECT_EQ(zeros_but_the_first, read_bytes(name));
}

} // namespace
