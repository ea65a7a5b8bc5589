// The start of a run: with no file the usage message at a terminal, the
// desktop's file chooser without one, and the exit status, from the real
// program and from the run sequence in process on the headless machine; and
// the real program where no window can open.
#include "app/run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_check.h"
#include "machine/cp866.h"
#include "app/options.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "machine/keys.h"
#include "support/file_chooser_script.h"
#include "support/process.h"
#include "support/temp.h"

namespace fs = std::filesystem;

namespace {

// The usage message as a Linux terminal receives it, in UTF-8; what follows
// it where no chooser could be shown.
const std::string usage_utf8 = "\n\n ИСПОЛЬЗУЙТЕ :  vormix1    имя файла содержащего данные\n\a";
const std::string how_to_open_utf8 = " Окно выбора файла не открылось. Откройте файл .dat программой vormix1\n"
                                     " (в менеджере файлов: \"Открыть с помощью\") или в терминале: vormix1 ФАЙЛ\n";

// A pseudo-terminal's far end, for a standard input that is a terminal; -1
// when none can be had.
int terminal_end()
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    return open(ptsname(master), O_RDWR | O_NOCTTY); // the master stays open with the test
}

struct program_outcome {
    int status;         // exit status, -1 when it did not exit by itself
    std::string output; // its standard output
};

// Runs the program with the given argv[0] and arguments in directory, with or
// without a display; a program that does not end within a minute is killed.
// in: its standard input (-1 /dev/null); its standard error is a pipe too, so
// that only in can be a terminal.
program_outcome run_program(const char* name, const fs::path& directory,
                            const char* argument = nullptr, bool display = true, int in = -1)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {-1, ""};
    std::vector<std::string> argv = {name};
    if (argument != nullptr) argv.push_back(argument);
    pid_t child = spawn(argv, {.in = in, .out = pipe_ends[1], .err = pipe_ends[1], .file = VORMIX1_BINARY,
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

// Whatever command started it, the message names the program vormix1; at a
// terminal no chooser is looked for.
TEST_F(RunWithoutArgument, ProgramAtATerminalPrintsUsageInUtf8AndEndsWith0)
{
    int terminal = terminal_end();
    ASSERT_GE(terminal, 0);
    for (const char* command : {"vormix1", "/usr/local/bin/editor", ""}) {
        SCOPED_TRACE(std::string("started as \"") + command + "\"");
        program_outcome outcome = run_program(command, directory, nullptr, true, terminal);
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ(usage_utf8, outcome.output);
        EXPECT_TRUE(fs::is_empty(directory)) << "no file is touched";
    }
    close(terminal);
}

// From a desktop with no session bus and no display, no chooser can be shown:
// the usage and how to open a file (in a box where a display is), status 0.
TEST_F(RunWithoutArgument, ProgramWithoutTerminalOrChooserSaysHowToOpenAFile)
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string kept = bus != nullptr ? bus : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (directory / "no-bus").string()).c_str(), 1);
    program_outcome outcome = run_program("vormix1", directory, nullptr, false);
    if (bus != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(0, outcome.status);
    EXPECT_EQ(usage_utf8 + how_to_open_utf8, outcome.output);
    EXPECT_TRUE(fs::is_empty(directory)) << "no file is touched";
}

// The run in process with its standard streams on a terminal or on /dev/null,
// put back as they were at the end.
class StandardStreams {
public:
    explicit StandardStreams(int on)
    {
        for (int fd = 0; fd <= 2; fd++) {
            kept[fd] = dup(fd);
            dup2(on, fd);
        }
    }
    ~StandardStreams()
    {
        for (int fd = 0; fd <= 2; fd++) {
            dup2(kept[fd], fd);
            close(kept[fd]);
        }
    }

private:
    int kept[3]; // the test's own streams
};

struct no_file_case {
    const char* what;
    bool terminal;                  // the standard streams are a terminal
    chooser_answer answer;          // the chooser's
    int asked;                      // how many times the chooser was asked
    std::string console;            // CP866
    bool edited;                    // the file chosen was edited and saved (a new file: 167 zeros)
};

TEST_F(RunWithoutArgument, RunSequenceWithNoFileTakesTheChosenOneOrSaysWhy)
{
    const std::string usage = "\n\n ИСПОЛЬЗУЙТЕ :  vormix1    имя файла содержащего данные\n\a"_cp866;
    const std::string how_to_open = " Окно выбора файла не открылось. Откройте файл .dat программой vormix1\n"
                                    " (в менеджере файлов: \"Открыть с помощью\") или в терминале: vormix1 ФАЙЛ\n"_cp866;
    const std::string chosen = (directory / "chosen.dat").string();
    const no_file_case cases[] = {
        {"at a terminal: the usage", true, file_chosen, 0, usage, false},
        {"no chooser: the usage and how to open", false, no_chooser, 1, usage + how_to_open, false},
        {"cancelled: nothing said", false, nothing_chosen, 1, "", false},
        {"chosen: edited", false, file_chosen, 1, " Новый файл: "_cp866 + chosen + "\n\a\a", true},
    };
    int terminal = terminal_end();
    int nothing = open("/dev/null", O_RDWR);
    ASSERT_GE(terminal, 0);
    char program[] = "vormix1";
    char* argv[] = {program, nullptr};
    for (const no_file_case& c : cases)
        for (int argc : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + ", argc " + std::to_string(argc));
            fs::remove(chosen);
            headless_reset();
            headless_type({key_esc});
            headless_type({0x1579}); // y
            scripted_chooser_answer = c.answer;
            scripted_chooser_name = chosen;
            scripted_chooser_calls = 0;
            int status;
            {
                StandardStreams streams(c.terminal ? terminal : nothing);
                status = run(argc, argc == 1 ? argv : argv + 1);
            }
            EXPECT_EQ(0, status);
            EXPECT_EQ(c.asked, scripted_chooser_calls);
            EXPECT_EQ(c.console, headless_console());
            EXPECT_FALSE(headless_graphics_open());
            EXPECT_EQ(c.edited, fs::exists(chosen));
            if (c.edited) {
                EXPECT_EQ(167u * 3, fs::file_size(chosen)) << "167 lines of 0";
            }
            EXPECT_EQ(c.edited ? 0 : 2, headless_keys_pending());
        }
    close(terminal);
    close(nothing);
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
