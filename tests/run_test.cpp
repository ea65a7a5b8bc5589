// The start of a run: the usage message and its exit status, from the real
// program on a terminal's standard output and from the run sequence in process
// on the headless machine; and the real program where no window can open.
#include "app/run.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_check.h"
#include "machine/cp866.h"
#include "app/options.h"
#include "machine/graphics.h"
#include "machine/headless.h"
#include "machine/keys.h"
#include "support/process.h"
#include "support/temp.h"

namespace fs = std::filesystem;

namespace {

// The usage message as a Linux terminal receives it, in UTF-8.
const std::string usage_utf8 = "\n\n ИСПОЛЬЗУЙТЕ :  vormix1    имя файла содержащего данные\n\a";

struct program_outcome {
    int status;         // exit status, -1 when it did not exit by itself
    std::string output; // its standard output
};

// Runs the program with the given argv[0] and arguments in directory, with or
// without a display; a program that does not end within a minute is killed.
program_outcome run_program(const char* name, const fs::path& directory,
                            const char* argument = nullptr, bool display = true)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {-1, ""};
    std::vector<std::string> argv = {name};
    if (argument != nullptr) argv.push_back(argument);
    pid_t child = spawn(argv, {.out = pipe_ends[1], .err = STDERR_FILENO, .file = VORMIX1_BINARY,
                               .directory = directory.c_str(), .no_display = !display});
    close(pipe_ends[1]);
    std::string output = read_until_closed(pipe_ends[0]);
    int wait_status = wait_bounded(child, 5000);
    return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1, output};
}

class RunWithoutArgument : public ::testing::Test {
protected:
    fs::path directory; // an empty working directory for the program

    void SetUp() override
    {
        directory = make_temp_directory("run");
        ASSERT_FALSE(directory.empty());
    }
    void TearDown() override { remove_temp_directory(directory); }
};

// Whatever command started it, the message names the program vormix1.
TEST_F(RunWithoutArgument, ProgramPrintsUsageInUtf8AndEndsWith0)
{
    for (const char* command : {"vormix1", "/usr/local/bin/editor", ""}) {
        SCOPED_TRACE(std::string("started as \"") + command + "\"");
        program_outcome outcome = run_program(command, directory);
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ(usage_utf8, outcome.output);
        EXPECT_TRUE(fs::is_empty(directory)) << "no file is touched";
    }
}

TEST_F(RunWithoutArgument, RunSequencePrintsTheCp866UsageAndReturns0)
{
    char program[] = "vormix1";
    char* argv[] = {program, nullptr};
    for (int argc : {1, 0}) {
        SCOPED_TRACE("argc " + std::to_string(argc));
        headless_reset();
        EXPECT_EQ(0, run(argc, argc == 1 ? argv : argv + 1));
        EXPECT_EQ(std::string("\n\n ИСПОЛЬЗУЙТЕ :  vormix1    имя файла содержащего данные\n\a"_cp866),
                  headless_console());
        EXPECT_EQ(0, headless_waited_milliseconds());
        EXPECT_FALSE(headless_graphics_open());
    }
}

// Without a display the window cannot open: the new-file notice, the start-up
// failure, status 1 at once (standard input is no terminal) and no file written.
// The file name goes out byte for byte while the texts become UTF-8.
TEST_F(RunWithoutArgument, WithoutDisplayTheProgramEndsWith1AndWritesNothing)
{
    const char* name = "сталь-1.dat";
    program_outcome outcome = run_program("vormix1", directory, name, false);
    EXPECT_EQ(1, outcome.status);
    std::string notice = std::string(" Новый файл: ") + name + "\n\a\a";
    EXPECT_EQ(0u, outcome.output.find(notice)) << outcome.output;
    EXPECT_NE(std::string::npos, outcome.output.find("\nОшибка при инициализации графической системы:\n "));
    EXPECT_NE(std::string::npos, outcome.output.find("Нажмите любую клавишу для остановки\n"));
    EXPECT_TRUE(fs::is_empty(directory)) << "no file is written";
}

// Started where neither a window nor the terminal can show the page (a
// desktop's menu, cron, ssh without -X): the program says so and what to do,
// in its own words, not the window system's; the file and its journal untouched.
TEST_F(RunWithoutArgument, WithoutDisplayOrTerminalTheProgramSaysWhatToDo)
{
    const std::string content = "1.5\r\n";
    write_file(directory / "steel.dat", content);
    program_outcome outcome = run_program("vormix1", directory, "steel.dat", false);
    EXPECT_EQ(1, outcome.status);
    EXPECT_NE(std::string::npos,
              outcome.output.find("\n Не открывается окно: нет ни дисплея (DISPLAY не задан), ни терминала: "
                                  "запустите в терминале vormix1 --terminal ФАЙЛ или войдите через ssh -X\n"))
        << outcome.output;
    EXPECT_EQ(std::string::npos, outcome.output.find("not available")) << outcome.output;
    EXPECT_EQ(read_file(directory / "steel.dat"), content);
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"steel.dat"}) << "no journal, no .bak";
}

// -h and -? as other programs take them: the help's first line and where the
// rest is, status 0, no file made; a file of that name is still edited, and
// after -- the name is always a file's.
TEST_F(RunWithoutArgument, DashHAsksForHelpWhereNoSuchFileIs)
{
    const std::string hint = "vormix1 - редактор файла данных расчета (167 чисел)\n"
                             "Все опции и примеры: vormix1 --help\n";
    for (const char* asked : {"-h", "-?"}) {
        SCOPED_TRACE(asked);
        program_outcome outcome = run_program("vormix1", directory, asked, false);
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ(hint, outcome.output);
        EXPECT_TRUE(fs::is_empty(directory)) << "no file is made";
    }
    program_outcome slash = run_program("vormix1", directory, "/?", false);
    EXPECT_EQ(std::string::npos, slash.output.find(hint)) << "/? is a path on this system";

    write_file(directory / "-h", "2.5\r\n");
    program_outcome edited = run_program("vormix1", directory, "-h", false);
    EXPECT_EQ(1, edited.status) << "the file is opened for editing: no window here";
    EXPECT_EQ(std::string::npos, edited.output.find(hint));
    EXPECT_NE(std::string::npos, edited.output.find("Ошибка при инициализации графической системы:"));
    EXPECT_EQ(read_file(directory / "-h"), "2.5\r\n");
}

// A crafted name cannot drive the terminal the program prints to: its control
// bytes come out escaped, the rest as they are.
TEST_F(RunWithoutArgument, ControlBytesOfTheNameReachTheTerminalEscaped)
{
    const char* name = "\x1b]0;owned\x07\x1b[2J\x1b[31mсталь\x7f.dat";
    program_outcome outcome = run_program("vormix1", directory, name, false);
    EXPECT_EQ(1, outcome.status);
    std::string notice = " Новый файл: \\033]0;owned\\007\\033[2J\\033[31mсталь\\177.dat\n\a\a";
    EXPECT_EQ(0u, outcome.output.find(notice)) << outcome.output;
    EXPECT_EQ(std::string::npos, outcome.output.find('\x1b')) << "an escape byte reached the terminal";
}

TEST(CommandLine, HelpWordsAskForHelpOnlyWhereNoFileHasTheName)
{
    const struct {
        std::vector<const char*> arguments;
        command_kind kind;
    } cases[] = {
        {{"-h"}, command_help_hint},
        {{"-?"}, command_help_hint},
        {{"-h", "steel.dat"}, command_help_hint},
        {{"--terminal", "-h"}, command_help_hint},
        {{"--", "-h"}, command_edit},
        {{"-H"}, command_edit},
        {{"-help"}, command_edit},
        {{"steel.dat", "-h"}, command_edit},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("vormix1")};
        for (const char* a : c.arguments) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        EXPECT_EQ(read_command_line(static_cast<int>(argv.size()) - 1, argv.data()).kind, c.kind)
            << c.arguments.back();
    }
}

// The window is named by the file's last component as typed, before the program.
TEST_F(RunWithoutArgument, WindowTitleNamesTheFile)
{
    std::string path = (directory / "сталь.dat").string();
    char program[] = "vormix1";
    char* argv[] = {program, path.data(), nullptr};
    headless_reset();
    headless_type({key_esc, 0x1579}); // y: end and save
    EXPECT_EQ(0, run(2, argv));
    EXPECT_STREQ(window_title(), "сталь.dat — vormix1");
    headless_reset();
    EXPECT_STREQ(window_title(), "vormix1");
}

} // namespace
