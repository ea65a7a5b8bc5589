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

#include "machine/cp866.h"
#include "machine/headless.h"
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

} // namespace
