// The options for scripts in process against the editor itself: random series
// of --set give the bytes that typing the same texts in the headless editor
// gives, and --check and --diff over the load's cases of unclean files.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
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
#include "machine/cp866.h"
#include "machine/headless.h"
#include "machine/keys.h"
#include "screen/layout.h"
#include "load_cases.h"
#include "screen_check.h"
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
        std::string notice = c.numbers == 167 ? std::string(" Файл "_cp866) + name +
                                                    ": после 167-го числа есть ещё текст; прежний файл сохранится как "_cp866
                                              : std::string(" Файл "_cp866) + name + " прочитан не полностью (чисел: "_cp866 +
                                                    std::to_string(c.numbers) + " из 167)"_cp866;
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
        // What differs, by the load itself: the values as the file writes them.
        std::string tsv, expected = "place\tposition\tname\tvalue1\tvalue2\n";
        ASSERT_EQ(0, run_program({"--list", "--tsv", clean}, &tsv));
        std::string other;
        headless_reset();
        run_program({"--list", "--tsv", name}, &other);
        std::istringstream a(tsv), b(other);
        std::string line_a, line_b;
        int differing = 0;
        while (std::getline(a, line_a) && std::getline(b, line_b)) {
            if (line_a == line_b) continue;
            expected += line_a + "\t" + line_b.substr(line_b.rfind('\t') + 1) + "\n";
            differing++;
        }
        headless_reset();
        std::string output;
        EXPECT_EQ(differing == 0 ? 0 : 1, run_program({"--diff", "--tsv", clean, name}, &output));
        EXPECT_EQ(expected, output);
        EXPECT_NE(std::string::npos, headless_console().find(name)) << "the notice names the file";
    }
}

} // namespace
