// The data file on disk: the load and its notices, the save for every kind of
// file it may meet (new, linked, read-only, on a full disk, failing on
// purpose), the .bak of an incomplete file and the rescue file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/cp866.h"
#include "data/data_file.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "host/file.h"
#include "host/save_faults.h"
#include "machine/headless/headless.h"
#include "support/process.h"
#include "support/temp.h"
#include "support/file_check.h"
#include "support/load_cases.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534; // the unprivileged user and group of Debian

// The 167 lines of a set as the C library prints them in the C locale, an
// infinity or NaN as a sign and INF or NAN.
std::string printed(const parameter_values& set)
{
    std::string text;
    char line[64];
    auto put_double = [&](double value) {
        if (std::isfinite(value)) std::snprintf(line, sizeof line, "%.20g\r\n", value);
        else std::snprintf(line, sizeof line, "%c%s\r\n", std::signbit(value) ? '-' : '+', std::isinf(value) ? "INF" : "NAN");
        text += line;
    };
    for (double value : set.initial_data) put_double(value);
    for (double value : set.boundary_conditions) put_double(value);
    for (int value : set.print_parameters) {
        std::snprintf(line, sizeof line, "%i\r\n", value);
        text += line;
    }
    for (double value : set.calculation_conditions) put_double(value);
    return text;
}

// Distinct values in every element: fractions, powers, negative integers.
parameter_values sample_set()
{
    parameter_values set = {};
    for (int i = 0; i < 60; i++) set.initial_data[i] = (i + 1) * 0.1 - 2.7;
    for (int i = 0; i < 60; i++) set.boundary_conditions[i] = std::ldexp(1.0 + i / 64.0, 3 * i - 90);
    for (int i = 0; i < 30; i++) set.print_parameters[i] = static_cast<int16_t>(i * 2311 - 32768);
    set.print_parameters[1] = -1;
    for (int i = 0; i < 17; i++) set.calculation_conditions[i] = std::pow(10.0, -300 + 37.5 * i) / 3;
    return set;
}

// Every number as long as the file's numbers get: over 4 KiB, two pages.
parameter_values longest_set()
{
    parameter_values set = {};
    for (double& value : set.initial_data) value = -2.2250738585072013831e-308;
    for (double& value : set.boundary_conditions) value = -2.2250738585072013831e-308;
    for (int16_t& value : set.print_parameters) value = -32768;
    for (double& value : set.calculation_conditions) value = -2.2250738585072013831e-308;
    return set;
}

bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

::testing::AssertionResult same_set(const parameter_values& expected, const parameter_values& actual)
{
    for (int i = 0; i < 60; i++)
        if (!same_bits(expected.initial_data[i], actual.initial_data[i]))
            return ::testing::AssertionFailure() << "initial_data[" << i << "] is " << actual.initial_data[i];
    for (int i = 0; i < 60; i++)
        if (!same_bits(expected.boundary_conditions[i], actual.boundary_conditions[i]))
            return ::testing::AssertionFailure() << "boundary_conditions[" << i << "] is "
                                                 << actual.boundary_conditions[i];
    for (int i = 0; i < 30; i++)
        if (expected.print_parameters[i] != actual.print_parameters[i])
            return ::testing::AssertionFailure() << "print_parameters[" << i << "] is " << actual.print_parameters[i];
    for (int i = 0; i < 17; i++)
        if (!same_bits(expected.calculation_conditions[i], actual.calculation_conditions[i]))
            return ::testing::AssertionFailure() << "calculation_conditions[" << i << "] is "
                                                 << actual.calculation_conditions[i];
    return ::testing::AssertionSuccess();
}

std::string new_file_notice(const std::string& name)
{
    return std::string(" Новый файл: "_cp866) + name + "\n\a\a";
}

std::string incomplete_notice(const std::string& name, int numbers, const std::string& backup)
{
    return std::string(" Файл "_cp866) + name + " прочитан не полностью (чисел: "_cp866 + std::to_string(numbers) +
           " из 167); прежний файл сохранится как "_cp866 + backup + "\n\a";
}

std::string extra_text_notice(const std::string& name, const std::string& backup)
{
    return std::string(" Файл "_cp866) + name + ": после 167-го числа есть ещё текст; прежний файл сохранится как "_cp866 +
           backup + "\n\a";
}

std::string unreadable_notice(const std::string& name, const std::string& reason, const std::string& backup)
{
    return std::string(" Файл "_cp866) + name + " не читается ("_cp866 + reason +
           "): все значения нулевые; прежний файл сохранится как "_cp866 + backup + "\n\a";
}

std::string refused_notice(const std::string& name, const std::string& reason)
{
    return std::string(" Файл "_cp866) + name + " не будет записан ("_cp866 + reason +
           "); значения будут сохранены в отдельном файле\n\a"_cp866;
}

std::string unwritable_notice(const std::string& name, const std::string& reason)
{
    return std::string(" Файл "_cp866) + name + " сейчас не записывается ("_cp866 + reason +
           "); если это не исправить до выхода, значения останутся в журнале\n\a"_cp866;
}

// count integers written outside 16 bits, the first at position (row of column 3) read as value.
std::string wrapped_notice(const std::string& name, int count, int position, int row, int value)
{
    return std::string(" Файл "_cp866) + name + ": целых вне -32768..32767: "_cp866 + std::to_string(count) +
           " (первое - №"_cp866 + std::to_string(position) + ", место 3."_cp866 + std::to_string(row) +
           ", прочитано как "_cp866 + std::to_string(value) + ")\n\a";
}

std::string edited_elsewhere_notice(const std::string& name)
{
    return std::string(" Файл "_cp866) + name + " уже редактируется другой программой\n\a"_cp866;
}

std::string changed_notice(const std::string& name, const std::string& backup)
{
    return std::string(" Файл "_cp866) + name + " изменён после чтения; версия с диска сохранена как "_cp866 + backup +
           "\n\a";
}

std::string appeared_notice(const std::string& name, const std::string& backup)
{
    return std::string(" Файл "_cp866) + name + " появился во время редактирования; он сохранён как "_cp866 + backup +
           "\n\a";
}

std::string unsaved_notice(const std::string& name, const std::string& reason, const std::string& rescue)
{
    return std::string(" Файл не записан: "_cp866) + name + " (" + reason + ")\n" +
           " Значения сохранены в файле "_cp866 + rescue + "\n\a";
}

std::string unsaved_notice(const std::string& name, int error, const std::string& rescue)
{
    return unsaved_notice(name, std::string(std::strerror(error)), rescue);
}

// No file took the values: the console has them, in the file's format.
std::string unrescued_notice(const std::string& name, int error, int rescue_error, const parameter_values& set)
{
    return std::string(" Файл не записан: "_cp866) + name + " (" + std::strerror(error) + ")\n" +
           " Значения не сохранены: "_cp866 + std::strerror(rescue_error) + "\n\a" +
           " Значения в формате файла:\n"_cp866 + printed(set) + "\a";
}

std::vector<std::string> entries(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// What a child process did: its exit status, console and anything it noted.
struct child_outcome {
    bool ran;            // false: the child could not take the identity asked for
    int status;          // exit status
    std::string console; // CP866 bytes it printed
    std::string note;    // what the body reported
};

constexpr int child_cannot_start = 77;

// Runs body in a child process, as the unprivileged user when asked (the
// permission bits mean nothing to root). Bounded: a child that hangs is killed.
child_outcome run_in_child(bool unprivileged, const std::function<int(std::string*)>& body)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {false, -1, "", "no pipe"};
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        headless_reset();
        std::string note;
        int status = child_cannot_start;
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
             setresuid(nobody, nobody, nobody) != 0))
            note = std::string("cannot change to user ") + std::to_string(nobody) + ": " + std::strerror(errno);
        else
            status = body(&note) & 0xFF;
        std::string report = std::to_string(note.size()) + "\n" + note + headless_console();
        for (size_t at = 0; at < report.size();) {
            ssize_t n = write(pipe_ends[1], report.data() + at, report.size() - at);
            if (n <= 0) break;
            at += n;
        }
        _exit(status);
    }
    close(pipe_ends[1]);
    std::string report = read_until_closed(pipe_ends[0]);
    int wait_status = wait_bounded(child, 1000);
    child_outcome outcome = {true, WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1, "", ""};
    size_t newline = report.find('\n');
    if (newline != std::string::npos) {
        size_t note_size = std::stoul(report.substr(0, newline));
        outcome.note = report.substr(newline + 1, note_size);
        outcome.console = report.substr(newline + 1 + note_size);
    }
    outcome.ran = outcome.status != child_cannot_start;
    return outcome;
}

class DataFileTest : public ::testing::Test {
protected:
    fs::path root;   // everything of one test
    fs::path work;   // where its data files are
    fs::path rescue; // $TMPDIR while it runs
    mode_t old_umask = 0;

    void SetUp() override
    {
        root = make_temp_directory("data");
        ASSERT_FALSE(root.empty());
        work = root / "work";
        rescue = root / "rescue";
        fs::create_directory(work);
        fs::create_directory(rescue);
        // The unprivileged user must reach the files and write rescue files.
        fs::permissions(root, fs::perms(0755));
        fs::permissions(work, fs::perms(0755));
        fs::permissions(rescue, fs::perms(0777));
        setenv("TMPDIR", rescue.c_str(), 1);
        old_umask = umask(022);
        headless_reset();
        parameter_set = {};
        save_faults = {};
    }

    void TearDown() override
    {
        umask(old_umask);
        unsetenv("TMPDIR");
        save_faults = {};
        remove_temp_directory(root);
    }

    std::string file(const std::string& name) const { return (work / name).string(); }

    // The one rescue file of the test, or "" when there is none (or more).
    std::string rescue_file() const
    {
        std::vector<std::string> names = entries(rescue);
        return names.size() == 1 ? (rescue / names[0]).string() : "";
    }

    // Loads a fixture put at name; the console is cleared after.
    void load_clean(const std::string& name, const std::string& content)
    {
        write_file(name, content);
        load_parameter_set(name.c_str());
        ASSERT_EQ("", headless_console()) << "the fixture should load without a notice";
    }
};

bool all_zero(const parameter_values& set)
{
    parameter_values zero = {};
    return same_set(zero, set);
}

// ---- Loading ---------------------------------------------------------------

TEST_F(DataFileTest, MissingFileIsAnnouncedStaysZeroAndIsWrittenAs167Zeros)
{
    std::string name = file("new.dat");
    load_parameter_set(name.c_str());
    EXPECT_EQ(new_file_notice(name), headless_console());
    EXPECT_EQ(2000, headless_waited_milliseconds());
    EXPECT_TRUE(all_zero(parameter_set));

    headless_reset();
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    std::string zeros;
    for (int line = 0; line < 167; line++) zeros += "0\r\n";
    EXPECT_EQ(zeros, read_file(name));
    EXPECT_EQ("", headless_console()) << "a save that works is silent";
    EXPECT_EQ(std::vector<std::string>{"new.dat"}, entries(work)) << "no new file left behind";
}

TEST_F(DataFileTest, EmptyOrBlankFileHasNothingToLose)
{
    const std::string blanks[] = {"", " \r\n\t\r\n", "\x1A", "\r\n\x1A\r\n\x1A"};
    for (size_t n = 0; n < std::size(blanks); n++) {
        SCOPED_TRACE("blank file " + std::to_string(n));
        std::string name = file("blank" + std::to_string(n) + ".dat");
        headless_reset();
        parameter_set = {};
        write_file(name, blanks[n]);
        load_parameter_set(name.c_str());
        EXPECT_EQ("", headless_console());
        EXPECT_EQ(0, headless_waited_milliseconds());
        EXPECT_TRUE(all_zero(parameter_set));
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        EXPECT_EQ(printed(parameter_values{}), read_file(name));
        EXPECT_FALSE(fs::exists(name + ".bak"));
    }
}

TEST_F(DataFileTest, NumbersOnOneLineReadAsOnePerLine)
{
    parameter_values sample = sample_set();
    std::string lines = printed(sample);
    std::string one_line = lines, tabs = lines;
    std::replace(one_line.begin(), one_line.end(), '\n', ' ');
    one_line.erase(std::remove(one_line.begin(), one_line.end(), '\r'), one_line.end());
    std::replace(tabs.begin(), tabs.end(), '\r', '\t');
    for (const std::string& text : {lines, one_line, tabs}) {
        parameter_set = {};
        load_clean(file("numbers.dat"), text);
        EXPECT_TRUE(same_set(sample, parameter_set));
    }
}

TEST_F(DataFileTest, HandWrittenFileIsReadAndComesBackReformatted)
{
    std::string name = file("dos.dat");
    std::string original = read_file(VORMIX1_TEST_DATA "/dos_editor.dat");
    ASSERT_FALSE(original.empty());
    write_file(name, original);
    load_parameter_set(name.c_str());
    EXPECT_EQ(wrapped_notice(name, 1, 126, 6, -1), headless_console()) << "65535 is told, and read as -1";
    EXPECT_EQ(2000, headless_waited_milliseconds());
    EXPECT_EQ(240.0, parameter_set.initial_data[0]);
    EXPECT_EQ(175000.0, parameter_set.initial_data[5]); // 1.75E5
    EXPECT_EQ(0.5, parameter_set.initial_data[7]);       // .5
    EXPECT_EQ(50.0, parameter_set.initial_data[8]);
    EXPECT_EQ(0.1, parameter_set.boundary_conditions[2]); // 1e-1
    EXPECT_EQ(16, parameter_set.print_parameters[4]);
    EXPECT_EQ(-1, parameter_set.print_parameters[5]); // 65535
    EXPECT_EQ(10, parameter_set.print_parameters[26]); // +10
    EXPECT_EQ(11.0, parameter_set.calculation_conditions[16]);

    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    std::string saved = read_file(name);
    EXPECT_EQ(printed(parameter_set), saved);
    EXPECT_EQ("-1\r\n", saved.substr(saved.find("\r\n16\r\n") + 6, 4)) << "65535 comes back as -1";
    EXPECT_FALSE(fs::exists(name + ".bak")) << "a complete file needs no backup";
}

TEST_F(DataFileTest, SavedValuesLoadBackBitForBit)
{
    std::string name = file("round.dat");
    parameter_values sample = sample_set();
    load_parameter_set(name.c_str());
    parameter_set = sample;
    headless_reset();
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    std::string saved = read_file(name);
    EXPECT_EQ(printed(sample), saved);
    EXPECT_EQ(167, std::count(saved.begin(), saved.end(), '\n'));
    EXPECT_EQ(167, std::count(saved.begin(), saved.end(), '\r'));
    parameter_set = {};
    load_parameter_set(name.c_str());
    EXPECT_TRUE(same_set(sample, parameter_set));
    EXPECT_EQ("", headless_console());
}

TEST_F(DataFileTest, IntegerSlotsWrapAndComeBackSigned)
{
    std::string name = file("integers.dat");
    std::string text = printed(parameter_values{});
    const struct {
        const char* line;
        int16_t value;
        const char* written;
    } cases[] = {{"-1", -1, "-1"}, {"65535", -1, "-1"}, {"70000", 4464, "4464"}, {"65531", -5, "-5"},
                 {"-32768", -32768, "-32768"}, {"32768", -32768, "-32768"}};
    for (size_t i = 0; i < std::size(cases); i++) text = replace_line(text, 120 + static_cast<int>(i), cases[i].line);
    write_file(name, text);
    load_parameter_set(name.c_str());
    // 65535, 70000, 65531 and 32768 are told, the first of them by its place and value as read.
    EXPECT_EQ(wrapped_notice(name, 4, 122, 2, -1), headless_console());
    EXPECT_EQ(4, last_load.wrapped);
    EXPECT_EQ(167, last_load.numbers) << "a wrapped integer is read, as the runtime read it";
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(cases[i].value, parameter_set.print_parameters[i]);
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    std::string expected = printed(parameter_values{});
    for (size_t i = 0; i < std::size(cases); i++)
        expected = replace_line(expected, 120 + static_cast<int>(i), cases[i].written);
    EXPECT_EQ(expected, read_file(name));
}

// 1.5 in an integer slot: the slot reads 1, the later integer slots fail on
// ".5", the first double after them reads 0.5 and the following ones go on
// with the integers' text.
TEST_F(DataFileTest, RealNumberInAnIntegerSlot)
{
    std::string name = file("real.dat");
    std::string text;
    for (int i = 0; i < 120; i++) text += "7\r\n";
    for (int i = 0; i < 30; i++) text += (i == 3 ? std::string("1.5") : std::to_string(i)) + "\r\n";
    for (int i = 0; i < 17; i++) text += std::to_string(100 + i) + "\r\n";
    write_file(name, text);
    load_parameter_set(name.c_str());

    for (int i = 0; i < 3; i++) EXPECT_EQ(i, parameter_set.print_parameters[i]);
    EXPECT_EQ(1, parameter_set.print_parameters[3]);
    for (int i = 4; i < 30; i++) EXPECT_EQ(0, parameter_set.print_parameters[i]) << "slot " << i;
    EXPECT_EQ(0.5, parameter_set.calculation_conditions[0]);
    for (int i = 1; i < 17; i++) EXPECT_EQ(i + 3.0, parameter_set.calculation_conditions[i]) << "element " << i;
    EXPECT_EQ(incomplete_notice(name, 60 + 60 + 4 + 17, name + ".bak"), headless_console());
}

TEST_F(DataFileTest, IncompleteFileIsAnnouncedAndKeptAsBak)
{
    int n = 0;
    for (const load_case& c : incomplete_load_cases(printed(sample_set()), read_file(VORMIX1_TEST_DATA "/short.dat"))) {
        SCOPED_TRACE(c.what);
        std::string name = file("incomplete" + std::to_string(n++) + ".dat");
        write_file(name, c.text);
        headless_reset();
        parameter_set = {};
        load_parameter_set(name.c_str());
        if (c.numbers == 167) {
            EXPECT_EQ(extra_text_notice(name, name + ".bak"), headless_console());
        } else {
            EXPECT_EQ(incomplete_notice(name, c.numbers, name + ".bak"), headless_console());
        }
        EXPECT_EQ(2000, headless_waited_milliseconds());
        for (int position = 1; position <= 167; position++)
            EXPECT_EQ(c.lacking_from != 0 && position >= c.lacking_from, last_load.lacking[position - 1])
                << "position " << position;

        headless_reset();
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        EXPECT_EQ("", headless_console());
        EXPECT_EQ(c.text, read_file(name + ".bak"));
        EXPECT_EQ(printed(parameter_set), read_file(name));
    }
}

TEST_F(DataFileTest, CompleteFileEndingInBlanksAndCtrlZGetsNoBak)
{
    std::string name = file("clean.dat");
    load_clean(name, printed(sample_set()) + "  \t\r\n\x1A");
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_FALSE(fs::exists(name + ".bak"));
    EXPECT_EQ(std::vector<std::string>{"clean.dat"}, entries(work));
}

TEST_F(DataFileTest, OlderBakIsReplaced)
{
    std::string name = file("short.dat");
    std::string original = read_file(VORMIX1_TEST_DATA "/short.dat");
    write_file(name + ".bak", "an older backup\r\n");
    write_file(name, original);
    load_parameter_set(name.c_str());
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_EQ(original, read_file(name + ".bak"));
    EXPECT_EQ((std::vector<std::string>{"short.dat", "short.dat.bak"}), entries(work));
}

TEST_F(DataFileTest, BakOfASymbolicLinkGoesBesideItsTarget)
{
    fs::create_directory(root / "real");
    std::string original = read_file(VORMIX1_TEST_DATA "/short.dat");
    write_file(root / "real" / "data.dat", original);
    std::string link = file("link.dat");
    fs::create_symlink("../real/data.dat", link);
    std::string target = file("../real/data.dat"); // the link's text from the link's directory

    load_parameter_set(link.c_str());
    EXPECT_EQ(incomplete_notice(link, 3, target + ".bak"), headless_console());
    EXPECT_EQ(0, save_parameter_set(link.c_str()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(original, read_file(root / "real" / "data.dat.bak"));
    EXPECT_EQ(printed(parameter_set), read_file(root / "real" / "data.dat"));
    EXPECT_EQ(std::vector<std::string>{"link.dat"}, entries(work));
}

TEST_F(DataFileTest, BakThatCannotBeWrittenFailsTheSave)
{
    std::string name = file("short.dat");
    std::string original = read_file(VORMIX1_TEST_DATA "/short.dat");
    write_file(name, original);
    fs::create_directory(name + ".bak"); // a .bak nothing can be renamed over
    load_parameter_set(name.c_str());
    headless_reset();
    EXPECT_EQ(-1, save_parameter_set(name.c_str()));
    EXPECT_EQ(original, read_file(name));
    std::string rescued = rescue_file();
    ASSERT_NE("", rescued);
    EXPECT_EQ(printed(parameter_set), read_file(rescued));
    EXPECT_EQ(unsaved_notice(name, EISDIR, rescued), headless_console());
    EXPECT_EQ((std::vector<std::string>{"short.dat", "short.dat.bak"}), entries(work));
}

// ---- Saving: the file keeps what it was --------------------------------------

TEST_F(DataFileTest, NewFileGetsTheModeOfTheUmask)
{
    const struct {
        mode_t mask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
    for (const auto& c : cases) {
        std::string name = file("new" + std::to_string(c.mask) + ".dat");
        umask(c.mask);
        load_parameter_set(name.c_str());
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        struct stat status;
        ASSERT_EQ(0, stat(name.c_str(), &status));
        EXPECT_EQ(c.mode, status.st_mode & 07777) << "umask " << std::oct << c.mask;
    }
}

// A lock the system refuses for another reason than another editor's: the
// second-editor check is off, and the console says so.
TEST_F(DataFileTest, RefusedLockIsAnnounced)
{
    std::string name = file("unlocked.dat");
    write_file(name, printed(sample_set()));
    save_faults.lock = {0, 1, ENOLCK};
    load_parameter_set(name.c_str());
    save_faults = {};
    EXPECT_EQ(std::string(" Файл "_cp866) + name + " не удалось запереть ("_cp866 + std::strerror(ENOLCK) +
                  "): другой редактор этого файла не будет замечен\n\a"_cp866,
              headless_console());
    EXPECT_EQ(2000, headless_waited_milliseconds());
    EXPECT_TRUE(same_set(sample_set(), parameter_set));
}

// A file deleted while it is edited comes back with the mode and owner it
// had, and the console says so.
TEST_F(DataFileTest, FileDeletedWhileEditedComesBackWithItsMode)
{
    const mode_t modes[] = {0640, 0600, 02604};
    for (mode_t mode : modes) {
        SCOPED_TRACE(mode);
        std::string name = file("deleted" + std::to_string(mode) + ".dat");
        write_file(name, printed(sample_set()));
        ASSERT_EQ(0, chmod(name.c_str(), mode));
        bool as_root = geteuid() == 0;
        if (as_root) {
            ASSERT_EQ(0, chown(name.c_str(), nobody, nobody));
        }
        headless_reset();
        parameter_set = {};
        load_parameter_set(name.c_str());
        ASSERT_EQ("", headless_console());
        ASSERT_EQ(0, unlink(name.c_str()));
        parameter_set.print_parameters[8] = 88;
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        EXPECT_EQ(std::string(" Файл "_cp866) + name + " удалён во время редактирования; он создан заново с прежними правами\n\a"_cp866,
                  headless_console());
        EXPECT_EQ(printed(parameter_set), read_file(name));
        struct stat after;
        ASSERT_EQ(0, stat(name.c_str(), &after));
        EXPECT_EQ(mode, after.st_mode & 07777) << std::oct << (after.st_mode & 07777);
        EXPECT_EQ(as_root ? nobody : geteuid(), after.st_uid);
    }
}

TEST_F(DataFileTest, ReplacedFileKeepsItsModeAndOwner)
{
    std::string name = file("kept.dat");
    load_clean(name, printed(sample_set()));
    chmod(name.c_str(), 0640);
    bool as_root = geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(0, chown(name.c_str(), nobody, nobody));
    }
    struct stat before;
    ASSERT_EQ(0, stat(name.c_str(), &before));

    parameter_set.calculation_conditions[16] = 64;
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_EQ(printed(parameter_set), read_file(name));
    struct stat after;
    ASSERT_EQ(0, stat(name.c_str(), &after));
    EXPECT_EQ(0640u, after.st_mode & 07777);
    EXPECT_EQ(before.st_uid, after.st_uid);
    EXPECT_EQ(before.st_gid, after.st_gid);
}

TEST_F(DataFileTest, SymbolicLinksAreFollowedAndKept)
{
    fs::create_directory(root / "real");
    const struct {
        const char* what;
        std::string link_text; // what link.dat holds
        std::string target;    // the file it leads to
        bool target_exists;
    } cases[] = {
        {"relative link", "../real/a.dat", (root / "real" / "a.dat").string(), true},
        {"absolute link", (root / "real" / "b.dat").string(), (root / "real" / "b.dat").string(), true},
        {"link to a link", "c2.dat", (root / "real" / "c.dat").string(), true},
        {"link to a file yet to be made", "../real/d.dat", (root / "real" / "d.dat").string(), false},
    };
    fs::create_symlink("../real/c.dat", work / "c2.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path link = work / "link.dat";
        fs::remove(link);
        fs::create_symlink(c.link_text, link);
        if (c.target_exists) write_file(c.target, printed(parameter_values{}));
        parameter_set = {};
        load_parameter_set(link.c_str());
        parameter_set = sample_set();
        headless_reset();
        EXPECT_EQ(0, save_parameter_set(link.c_str()));
        EXPECT_EQ("", headless_console());
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(c.link_text, fs::read_symlink(link).string());
        EXPECT_EQ(printed(sample_set()), read_file(c.target));
    }
    EXPECT_TRUE(fs::is_symlink(work / "c2.dat"));
}

// Names relative to the working directory, links among them relative too.
TEST_F(DataFileTest, RelativeNamesAndLinksAreFollowed)
{
    fs::path started_in = fs::current_path();
    fs::current_path(work);
    fs::create_directory("sub");
    write_file("sub/real.dat", printed(parameter_values{}));
    fs::create_symlink("sub/real.dat", "link.dat");
    fs::create_symlink("../link.dat", "sub/back.dat");
    for (const char* name : {"link.dat", "./sub/back.dat", "sub/../link.dat"}) {
        SCOPED_TRACE(name);
        parameter_set = {};
        headless_reset();
        load_parameter_set(name);
        parameter_set.print_parameters[4] = static_cast<int16_t>(std::strlen(name));
        EXPECT_EQ(0, save_parameter_set(name));
        EXPECT_EQ("", headless_console());
        EXPECT_EQ(printed(parameter_set), read_file("sub/real.dat"));
        EXPECT_TRUE(fs::is_symlink("link.dat"));
    }
    fs::current_path(started_in);
}

TEST_F(DataFileTest, HardLinkedFileIsWrittenInPlace)
{
    std::string name = file("a.dat"), other = file("b.dat");
    load_clean(name, printed(parameter_values{}));
    ASSERT_EQ(0, link(name.c_str(), other.c_str()));
    struct stat before;
    ASSERT_EQ(0, stat(name.c_str(), &before));

    parameter_set = sample_set();
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_EQ(printed(sample_set()), read_file(name));
    EXPECT_EQ(printed(sample_set()), read_file(other));
    struct stat after;
    ASSERT_EQ(0, stat(other.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(2u, after.st_nlink);
}

// A file bound over another name (as a container gets a single file): no
// rename can replace a mount point, nor move one (as the .bak of a file that
// could not be read), so the save writes the bound file in place, and the
// file under the mount point is untouched. In a mount
// namespace of the child's own, as root or in a user namespace.
// Writes text to a file of /proc; false when it cannot.
bool write_proc(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

// A mount namespace of this child's own, as root or, for another user, in a
// user namespace where it is root and its files are its own.
bool own_mount_namespace(std::string* note)
{
    uid_t uid = geteuid();
    gid_t gid = getegid();
    bool ok = unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) == 0;
    if (ok && uid != 0)
        ok = write_proc("/proc/self/setgroups", "deny") && write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
             write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    ok = ok && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!ok) *note = std::string("no mount namespace: ") + std::strerror(errno);
    return ok;
}

TEST_F(DataFileTest, FileBoundOverANameIsWrittenInPlace)
{
    const struct {
        const char* what;
        std::string content; // of the bound file
        bool bak;            // not all of it read: kept as a .bak first
        bool unreadable;     // its read fails: the save would move it to its .bak
    } cases[] = {
        {"a complete file", printed(parameter_values{}), false, false},
        {"a file read in part", "1\r\n2\r\n", true, false},
        {"a file that could not be read, moved no more than replaced", printed(parameter_values{}), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = file("bound.dat"), source = file("source.dat");
        write_file(name, "under the mount point");
        write_file(source, c.content);
        child_outcome outcome = run_in_child(false, [&](std::string* note) {
            if (!own_mount_namespace(note)) return child_cannot_start;
            if (mount(source.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                *note = std::string("no bind mount: ") + std::strerror(errno);
                return child_cannot_start;
            }
            if (c.unreadable) save_faults.read = {0, 1, EIO};
            load_parameter_set(name.c_str());
            save_faults = {};
            parameter_set = sample_set();
            return save_parameter_set(name.c_str());
        });
        if (!outcome.ran) GTEST_SKIP() << outcome.note;
        EXPECT_EQ(0, outcome.status) << outcome.console;
        EXPECT_EQ(printed(sample_set()), read_file(source)) << "the bound file has the values";
        EXPECT_EQ("under the mount point", read_file(name)) << "the file under the mount point is as it was";
        std::vector<std::string> left = {"bound.dat", "source.dat"};
        if (c.bak) {
            left.insert(left.begin() + 1, "bound.dat.bak");
            EXPECT_EQ(c.content, read_file(file("bound.dat.bak")));
        }
        EXPECT_EQ(left, entries(work));
        for (const std::string& n : entries(work)) fs::remove(work / n);
    }
}

// ---- Saving: failures keep the file and rescue the values ---------------------

TEST_F(DataFileTest, FailingStepLeavesTheFileAndRescuesTheValues)
{
    const struct {
        const char* what;
        bool hard_link; // written in place instead of replaced
        save_fault_plan faults;
        int error;
    } cases[] = {
        {"disk full beside the file and in place", false, {{0, 2, ENOSPC}, {}, {}, {}, {}}, ENOSPC},
        {"write fails", false, {{0, 1, EIO}, {}, {}, {}, {}}, EIO},
        {"fsync fails", false, {{}, {0, 1, EIO}, {}, {}, {}}, EIO},
        {"rename fails", false, {{}, {}, {0, 1, EIO}, {}, {}}, EIO},
        {"disk full, in place", true, {{0, 1, ENOSPC}, {}, {}, {}, {}}, ENOSPC},
        {"fsync fails after writing in place", true, {{}, {0, 1, EIO}, {}, {}, {}}, EIO},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path directory = work / std::to_string(n++);
        fs::create_directory(directory);
        std::string name = (directory / "data.dat").string();
        std::string old_content = printed(sample_set());
        parameter_set = {};
        load_clean(name, old_content);
        if (c.hard_link) {
            ASSERT_EQ(0, link(name.c_str(), (directory / "other.dat").c_str()));
        }
        parameter_set.print_parameters[0] = 1234;
        parameter_set.initial_data[0] = 0.25;

        save_faults = c.faults;
        EXPECT_EQ(-1, save_parameter_set(name.c_str()));
        save_faults = {};
        EXPECT_EQ(old_content, read_file(name));
        if (c.hard_link) {
            EXPECT_EQ(old_content, read_file(directory / "other.dat"));
        }
        std::string rescued = rescue_file();
        ASSERT_NE("", rescued);
        EXPECT_EQ(printed(parameter_set), read_file(rescued));
        EXPECT_EQ(unsaved_notice(name, c.error, rescued), headless_console());
        std::vector<std::string> files = {"data.dat"};
        if (c.hard_link) files.push_back("other.dat");
        EXPECT_EQ(files, entries(directory)) << "no new file left behind";
        fs::remove(rescued);
        headless_reset();
    }
}

// Where the file system has no second names the .bak is a copy; a copy that
// fails fails the save before the file is touched, and leaves no part of it.
TEST_F(DataFileTest, FailingBakCopyLeavesNoPartOfIt)
{
    const struct {
        const char* what;
        save_fault_plan faults; // after the new file's own write and fsync
        int error;
    } cases[] = {
        {"the copy's write fails", {{1, 1, EIO}, {}, {}, {0, 1, EPERM}, {}}, EIO},
        {"the copy's fsync fails", {{}, {1, 1, EIO}, {}, {0, 1, EPERM}, {}}, EIO},
        {"the copy's rename fails", {{}, {}, {0, 1, EIO}, {0, 1, EPERM}, {}}, EIO},
    };
    std::string old_content = read_file(VORMIX1_TEST_DATA "/short.dat");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path directory = work / std::to_string(n++);
        fs::create_directory(directory);
        std::string name = (directory / "data.dat").string();
        write_file(name, old_content);
        load_parameter_set(name.c_str()); // incomplete: the save must keep a .bak
        headless_reset();
        parameter_set.initial_data[0] = 0.25;

        save_faults = c.faults;
        EXPECT_EQ(-1, save_parameter_set(name.c_str()));
        save_faults = {};
        EXPECT_EQ(old_content, read_file(name));
        std::string rescued = rescue_file();
        ASSERT_NE("", rescued);
        EXPECT_EQ(unsaved_notice(name, c.error, rescued), headless_console());
        EXPECT_EQ(std::vector<std::string>{"data.dat"}, entries(directory)) << "no .bak, no copy, no new file";
        fs::remove(rescued);
        headless_reset();
    }
}

TEST_F(DataFileTest, RescueFileFailingToo)
{
    std::string name = file("data.dat");
    std::string old_content = printed(sample_set());
    load_clean(name, old_content);
    parameter_set.print_parameters[0] = 1;
    save_faults.write = {0, 2, EIO}; // the data file's write and the rescue file's
    EXPECT_EQ(-1, save_parameter_set(name.c_str()));
    EXPECT_EQ(old_content, read_file(name));
    EXPECT_EQ(unrescued_notice(name, EIO, EIO, parameter_set), headless_console());
    EXPECT_TRUE(entries(rescue).empty()) << "no half-written rescue file";
}

TEST_F(DataFileTest, RescueGoesToTmpWithoutTMPDIROrWithAnEmptyOne)
{
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "TMPDIR empty" : "TMPDIR unset");
        if (empty) setenv("TMPDIR", "", 1);
        else unsetenv("TMPDIR");
        std::string name = file("data.dat");
        headless_reset();
        load_clean(name, printed(sample_set()));
        save_faults.rename = {0, 1, EIO};
        EXPECT_EQ(-1, save_parameter_set(name.c_str()));
        std::string console = headless_console();
        std::string marker = " Значения сохранены в файле "_cp866;
        size_t at = console.find(marker);
        ASSERT_NE(std::string::npos, at) << console;
        std::string rescued = console.substr(at + marker.size(), console.size() - at - marker.size() - 2);
        EXPECT_EQ(0u, rescued.rfind("/tmp/vormix1-", 0)) << rescued;
        EXPECT_EQ(printed(parameter_set), read_file(rescued));
        fs::remove(rescued);
    }
}

TEST_F(DataFileTest, EmptyNameFailsWithoutLeavingFiles)
{
    fs::path started_in = fs::current_path();
    fs::current_path(work); // where a file without a name would appear
    load_parameter_set("");
    EXPECT_EQ(new_file_notice(""), headless_console());
    headless_reset();
    EXPECT_EQ(-1, save_parameter_set(""));
    std::string rescued = rescue_file();
    ASSERT_NE("", rescued);
    EXPECT_EQ(unsaved_notice("", ENOENT, rescued), headless_console());
    EXPECT_TRUE(entries(work).empty());
    fs::current_path(started_in);
}

// Permission bits bind only a user without privileges: run those saves as one.
TEST_F(DataFileTest, UnprivilegedUserAndReadOnlyFilesOrDirectories)
{
    const struct {
        const char* what;
        mode_t directory_mode;
        mode_t file_mode; // 0: no file
        bool saved;
    } cases[] = {
        {"read-only file", 0777, 0444, false},
        {"read-only file in a read-only directory", 0555, 0444, false},
        {"new file in a read-only directory", 0555, 0, false},
        {"writable file in a read-only directory", 0555, 0666, true},
        {"another user's writable file in a sticky directory", 01777, 0666, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.directory_mode & S_ISVTX) && geteuid() != 0) continue; // the file would be our own
        fs::path directory = work / std::to_string(n++);
        fs::create_directory(directory);
        std::string name = (directory / "data.dat").string();
        std::string old_content = printed(sample_set());
        if (c.file_mode != 0) {
            write_file(name, old_content);
            chmod(name.c_str(), c.file_mode);
        }
        chmod(directory.c_str(), c.directory_mode);
        struct stat before = {};
        stat(name.c_str(), &before);

        child_outcome outcome = run_in_child(true, [&](std::string*) {
            load_parameter_set(name.c_str());
            parameter_set.print_parameters[29] = 77;
            return save_parameter_set(name.c_str());
        });
        if (!outcome.ran) GTEST_SKIP() << outcome.note;

        parameter_values expected = c.file_mode != 0 ? sample_set() : parameter_values{};
        expected.print_parameters[29] = 77;
        // A file that cannot be written is said at the start.
        std::string notice = c.file_mode == 0         ? new_file_notice(name)
                             : (c.file_mode & 0200) != 0 ? ""
                                                        : unwritable_notice(name, std::strerror(EACCES));
        if (c.saved) {
            EXPECT_EQ(0, outcome.status);
            EXPECT_EQ(notice, outcome.console);
            EXPECT_EQ(printed(expected), read_file(name));
            struct stat after;
            ASSERT_EQ(0, stat(name.c_str(), &after));
            EXPECT_EQ(before.st_ino, after.st_ino);
            EXPECT_EQ(c.file_mode, after.st_mode & 07777);
        } else {
            EXPECT_EQ(255, outcome.status);
            if (c.file_mode != 0) {
                EXPECT_EQ(old_content, read_file(name));
            } else {
                EXPECT_FALSE(fs::exists(name));
            }
            std::string rescued = rescue_file();
            ASSERT_NE("", rescued);
            EXPECT_EQ(printed(expected), read_file(rescued));
            EXPECT_EQ(notice + unsaved_notice(name, EACCES, rescued), outcome.console);
            fs::remove(rescued);
        }
        std::vector<std::string> files;
        if (c.file_mode != 0) files.push_back("data.dat");
        EXPECT_EQ(files, entries(directory)) << "no new file left behind";
    }
}

// A real full disk: a small tmpfs of the child's own, filled up. No room for
// a new file beside the old one, but writing over the old file's bytes needs
// none: a text no longer than the old one is saved in place, and where that
// fails the old bytes go back. A longer one finds no room before a byte is
// written, and the file keeps its content.
TEST_F(DataFileTest, FullDiskOnASmallTmpfs)
{
    parameter_values same_length = sample_set(), shorter = sample_set();
    same_length.print_parameters[0] = -32767;
    shorter.print_parameters[0] = 4321;
    const struct {
        const char* what;
        parameter_values old_set, new_set;
        save_fault_plan faults; // beside the new file's write, which fails for real
        int error;              // 0: saved
    } cases[] = {
        {"a text of the same length", sample_set(), same_length, {}, 0},
        {"a shorter text", sample_set(), shorter, {}, 0},
        {"a text a page longer", sample_set(), longest_set(), {}, ENOSPC},
        {"written in place, then the sync fails: the old bytes come back", sample_set(), shorter,
         {{}, {0, 1, EIO}, {}, {}, {}}, EIO},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path disk = work / ("disk" + std::to_string(n++));
        fs::create_directory(disk);
        std::string name = (disk / "data.dat").string();
        std::string old_content = printed(c.old_set);
        child_outcome outcome = run_in_child(false, [&](std::string* note) {
            if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
                *note = std::string("cannot mount a tmpfs of our own: ") + std::strerror(errno);
                return child_cannot_start;
            }
            write_file(name, old_content);
            int filler = open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
            char block[4096] = {};
            while (write(filler, block, sizeof block) > 0) {
            }
            close(filler);
            load_parameter_set(name.c_str());
            parameter_set = c.new_set;
            save_faults = c.faults;
            int result = save_parameter_set(name.c_str());
            std::string now = read_file(name);
            *note = now == old_content ? "old" : now == printed(c.new_set) ? "new" : "other";
            for (const std::string& entry : entries(disk)) *note += " " + entry;
            return result;
        });
        if (!outcome.ran) GTEST_SKIP() << outcome.note;
        if (c.error == 0) {
            EXPECT_EQ(0, outcome.status);
            EXPECT_EQ("new data.dat filler", outcome.note);
            EXPECT_EQ("", outcome.console);
            EXPECT_TRUE(entries(rescue).empty());
            continue;
        }
        EXPECT_EQ(255, outcome.status);
        EXPECT_EQ("old data.dat filler", outcome.note);
        std::string rescued = rescue_file();
        ASSERT_NE("", rescued);
        EXPECT_EQ(printed(c.new_set), read_file(rescued));
        EXPECT_EQ(unsaved_notice(name, c.error, rescued), outcome.console);
        fs::remove(rescued);
    }
}

// A file size limit fails the data file and the rescue file alike.
TEST_F(DataFileTest, FileSizeLimitFailsTheRescueFileToo)
{
    std::string name = file("data.dat");
    std::string old_content = printed(sample_set());
    write_file(name, old_content);
    child_outcome outcome = run_in_child(false, [&](std::string*) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        load_parameter_set(name.c_str());
        parameter_set.print_parameters[0] = 4321;
        return save_parameter_set(name.c_str());
    });
    EXPECT_EQ(255, outcome.status);
    EXPECT_EQ(old_content, read_file(name));
    EXPECT_TRUE(entries(rescue).empty());
    EXPECT_EQ(std::vector<std::string>{"data.dat"}, entries(work));
    parameter_values typed = sample_set();
    typed.print_parameters[0] = 4321;
    EXPECT_EQ(unrescued_notice(name, EFBIG, EFBIG, typed), outcome.console);
}

// ---- What the load finds ----------------------------------------------------

// Each start case as the unprivileged user in a directory of its own: the
// notice and its wait, the values the editor starts from, and what the save
// makes of it. A FIFO must block neither: the child is killed if it hangs.
TEST_F(DataFileTest, StartCasesSayWhatTheFileIsAndTheSaveKeepsWhatWasNotRead)
{
    // The files are nobody's, some unreadable: only root both makes them so and reads them back.
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the files to user " << nobody;
    std::string sample_text = printed(sample_set());
    std::string extra_text = sample_text + "1\r\n";
    // The sample as dir/data.dat, the unprivileged user's, with mode.
    auto nobodys_sample = [&](const fs::path& dir, mode_t mode) {
        write_file(dir / "data.dat", sample_text);
        chown((dir / "data.dat").c_str(), nobody, nobody);
        chmod((dir / "data.dat").c_str(), mode);
        return (dir / "data.dat").string();
    };
    const std::string not_regular = "не обычный файл: "_cp866;
    const struct {
        const char* what;
        std::function<std::string(const fs::path& dir)> make; // the files; the data file's name
        bool values_read; // the editor starts from the file's values, else from zeros
        int status;       // of the save
        std::string kept; // what the .bak holds; "" for none
        std::function<std::string(const std::string& name)> notice; // at the start
        std::string reason;   // of a save that fails
        save_fault read_fault; // of the load's reads
    } cases[] = {
        {"missing", [](const fs::path& dir) { return (dir / "data.dat").string(); },
         false, 0, "", new_file_notice, "", {}},
        {"unreadable, mode 0200",
         [&](const fs::path& dir) { return nobodys_sample(dir, 0200); },
         false, 0, sample_text,
         [](const std::string& name) { return unreadable_notice(name, std::strerror(EACCES), name + ".bak"); }, "", {}},
        {"a read that fails",
         [&](const fs::path& dir) { return nobodys_sample(dir, 0644); },
         false, 0, sample_text,
         [](const std::string& name) { return unreadable_notice(name, std::strerror(EIO), name + ".bak"); }, "",
         {0, 1, EIO}},
        {"a directory",
         [](const fs::path& dir) {
             fs::create_directory(dir / "data.dat");
             return (dir / "data.dat").string();
         },
         false, 255, "", [&](const std::string& name) { return refused_notice(name, not_regular + "каталог"_cp866); },
         not_regular + "каталог"_cp866, {}},
        {"a FIFO",
         [](const fs::path& dir) {
             mkfifo((dir / "data.dat").c_str(), 0666);
             return (dir / "data.dat").string();
         },
         false, 255, "", [&](const std::string& name) { return refused_notice(name, not_regular + "канал"_cp866); },
         not_regular + "канал"_cp866, {}},
        {"a socket",
         [](const fs::path& dir) {
             std::string name = (dir / "data.dat").string();
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
             int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) << std::strerror(errno);
             close(fd);
             return name;
         },
         false, 255, "", [&](const std::string& name) { return refused_notice(name, not_regular + "сокет"_cp866); },
         not_regular + "сокет"_cp866, {}},
        {"/dev/zero", [](const fs::path&) { return std::string("/dev/zero"); }, false, 255, "",
         [&](const std::string& name) { return refused_notice(name, not_regular + "символьное устройство"_cp866); },
         not_regular + "символьное устройство"_cp866, {}},
        {"a dangling link, its target made by the save",
         [](const fs::path& dir) {
             fs::create_symlink("target.dat", dir / "link.dat");
             return (dir / "link.dat").string();
         },
         false, 0, "", new_file_notice, "", {}},
        {"all 167 numbers and one more",
         [&](const fs::path& dir) {
             write_file(dir / "data.dat", extra_text);
             return (dir / "data.dat").string();
         },
         true, 0, extra_text, [](const std::string& name) { return extra_text_notice(name, name + ".bak"); }, "", {}},
        {"a path through a file",
         [](const fs::path& dir) {
             write_file(dir / "file", "");
             return (dir / "file" / "data.dat").string();
         },
         false, 255, "", [](const std::string& name) { return refused_notice(name, std::strerror(ENOTDIR)); },
         std::strerror(ENOTDIR), {}},
        {"a link to itself",
         [](const fs::path& dir) {
             fs::create_symlink("loop.dat", dir / "loop.dat");
             return (dir / "loop.dat").string();
         },
         false, 255, "", [](const std::string& name) { return refused_notice(name, std::strerror(ELOOP)); },
         std::strerror(ELOOP), {}},
        {"read-only, mode 0444: said at the start",
         [&](const fs::path& dir) { return nobodys_sample(dir, 0444); },
         true, 255, "", [](const std::string& name) { return unwritable_notice(name, std::strerror(EACCES)); },
         std::strerror(EACCES), {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = work / std::to_string(n++);
        fs::create_directory(dir);
        ASSERT_EQ(0, chown(dir.c_str(), nobody, nobody));
        std::string name = c.make(dir);
        for (const auto& entry : fs::directory_iterator(dir)) lchown(entry.path().c_str(), nobody, nobody);
        child_outcome outcome = run_in_child(true, [&](std::string* note) {
            save_faults.read = c.read_fault;
            load_parameter_set(name.c_str());
            *note = std::to_string(headless_waited_milliseconds()) + (same_set(sample_set(), parameter_set) ? " read" : "") +
                    (all_zero(parameter_set) ? " zero" : "");
            parameter_set.print_parameters[29] = 77;
            return save_parameter_set(name.c_str());
        });
        if (!outcome.ran) GTEST_SKIP() << outcome.note;
        parameter_values expected = c.values_read ? sample_set() : parameter_values{};
        expected.print_parameters[29] = 77;
        EXPECT_EQ(c.values_read ? "2000 read" : "2000 zero", outcome.note);
        EXPECT_EQ(c.status, outcome.status);
        std::string rescued = rescue_file();
        if (c.status == 0) {
            EXPECT_EQ(c.notice(name), outcome.console);
            EXPECT_EQ(printed(expected), read_file(name));
            EXPECT_EQ("", rescued);
        } else {
            ASSERT_NE("", rescued);
            EXPECT_EQ(c.notice(name) + unsaved_notice(name, c.reason, rescued), outcome.console);
            EXPECT_EQ(printed(expected), read_file(rescued));
            fs::remove(rescued);
        }
        if (c.kept.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(name + ".bak"))) << "a .bak of nothing";
        } else {
            EXPECT_EQ(c.kept, read_file(name + ".bak"));
        }
    }
    EXPECT_TRUE(fs::is_directory(work / "3" / "data.dat"));
    EXPECT_TRUE(fs::is_fifo(work / "4" / "data.dat"));
    EXPECT_TRUE(fs::is_socket(work / "5" / "data.dat"));
    EXPECT_TRUE(fs::is_symlink(work / "7" / "link.dat"));
}

// A file that could not be read, where the file system has no second names:
// it moves to its .bak as the new file takes its name, and comes back if the
// new file cannot.
TEST_F(DataFileTest, UnreadableFileWithoutSecondNamesMovesToItsBak)
{
    // The files are nobody's, some unreadable: only root both makes them so and reads them back.
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the files to user " << nobody;
    std::string sample_text = printed(sample_set());
    for (bool rename_fails : {false, true}) {
        SCOPED_TRACE(rename_fails ? "the new file's rename fails" : "saved");
        fs::path dir = work / (rename_fails ? "failed" : "saved");
        fs::create_directory(dir);
        ASSERT_EQ(0, chown(dir.c_str(), nobody, nobody));
        std::string name = (dir / "data.dat").string();
        write_file(name, sample_text);
        ASSERT_EQ(0, chown(name.c_str(), nobody, nobody));
        ASSERT_EQ(0, chmod(name.c_str(), 0200));
        struct stat before;
        ASSERT_EQ(0, stat(name.c_str(), &before));
        child_outcome outcome = run_in_child(true, [&](std::string*) {
            load_parameter_set(name.c_str());
            save_faults.link = {0, 1, EPERM};
            save_faults.rename = {1, rename_fails ? 1 : 0, EIO}; // the move aside, then the new file's
            return save_parameter_set(name.c_str());
        });
        if (!outcome.ran) GTEST_SKIP() << outcome.note;
        struct stat kept;
        if (rename_fails) {
            EXPECT_EQ(255, outcome.status);
            EXPECT_EQ(sample_text, read_file(name));
            ASSERT_EQ(0, stat(name.c_str(), &kept));
            EXPECT_EQ(std::vector<std::string>{"data.dat"}, entries(dir));
            fs::remove(rescue_file());
        } else {
            EXPECT_EQ(0, outcome.status);
            EXPECT_EQ(printed(parameter_values{}), read_file(name));
            EXPECT_EQ(sample_text, read_file(name + ".bak"));
            ASSERT_EQ(0, stat((name + ".bak").c_str(), &kept));
            EXPECT_EQ((std::vector<std::string>{"data.dat", "data.dat.bak"}), entries(dir));
        }
        EXPECT_EQ(before.st_ino, kept.st_ino) << "the original itself, not a copy";
    }
}

// Another editor or another program changes the file while it is edited: the
// save keeps the version it finds on disk as .bak (a .bak that came meanwhile
// too, under a numbered name), says so, and writes the edited values.
TEST_F(DataFileTest, FileChangedWhileEditedIsKeptBeforeTheEditsAreWritten)
{
    std::string sample_text = printed(sample_set());
    std::string short_text = read_file(VORMIX1_TEST_DATA "/short.dat");
    parameter_values other_set = sample_set();
    other_set.print_parameters[0] = -32767; // the same length as the sample
    std::string other_text = printed(other_set);
    ASSERT_EQ(sample_text.size(), other_text.size());
    // A second editor loads the file while the first has it, edits and saves
    // first; its console and status go into note.
    auto second_editor = [](const std::string& name, std::string* note) {
        child_outcome outcome = run_in_child(false, [&](std::string* waited) {
            load_parameter_set(name.c_str());
            *waited = std::to_string(headless_waited_milliseconds());
            parameter_set.print_parameters[1] = 2222;
            return save_parameter_set(name.c_str());
        });
        *note = outcome.console + " status " + std::to_string(outcome.status) + " waited " + outcome.note;
    };
    const struct {
        const char* what;
        std::string before;  // the file at the load; "" for none
        std::function<void(const std::string& name, std::string* note)> meanwhile;
        std::string backup;  // the .bak the save makes, within the directory
        std::vector<std::string> left; // the directory after the save
        std::string older_backup = ""; // a .bak there at the load; "" for none
        std::string other_backup = ""; // what replaced it meanwhile, to be kept
    } cases[] = {
        {"rewritten in place, same length",
         sample_text, [&](const std::string& name, std::string*) { write_file(name, other_text); },
         "data.dat.bak", {"data.dat", "data.dat.bak"}},
        {"replaced by another file",
         sample_text,
         [&](const std::string& name, std::string*) {
             write_file(name + ".new", short_text);
             fs::rename(name + ".new", name);
         },
         "data.dat.bak", {"data.dat", "data.dat.bak"}},
        {"made after the load found nothing",
         "", [&](const std::string& name, std::string*) { write_file(name, other_text); },
         "data.dat.bak", {"data.dat", "data.dat.bak"}},
        {"saved by a second editor",
         sample_text, second_editor, "data.dat.bak", {"data.dat", "data.dat.bak"}},
        {"cut to a prefix of itself",
         sample_text, [&](const std::string& name, std::string*) { write_file(name, sample_text.substr(0, 100)); },
         "data.dat.bak", {"data.dat", "data.dat.bak"}},
        {"rewritten, and the older .bak replaced by another one",
         sample_text,
         [&](const std::string& name, std::string*) {
             write_file(name, other_text);
             write_file(name + ".new", "another's backup\r\n");
             fs::rename(name + ".new", name + ".bak");
         },
         "data.dat.1.bak", {"data.dat", "data.dat.1.bak", "data.dat.bak"}, "an older backup\r\n", "another's backup\r\n"},
        {"an incomplete file saved by a second editor, which kept it as .bak",
         short_text, second_editor, "data.dat.1.bak", {"data.dat", "data.dat.1.bak", "data.dat.bak"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = work / std::to_string(n++);
        fs::create_directory(dir);
        std::string name = (dir / "data.dat").string();
        if (!c.before.empty()) write_file(name, c.before);
        if (!c.older_backup.empty()) write_file(name + ".bak", c.older_backup);
        headless_reset();
        parameter_set = {};
        load_parameter_set(name.c_str());
        std::string load_notice = headless_console();
        parameter_values edited = parameter_set;
        edited.print_parameters[0] = 1111;
        std::string note;
        c.meanwhile(name, &note);
        std::string on_disk = read_file(name);
        ASSERT_NE(c.before, on_disk);

        headless_reset();
        parameter_set = edited;
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        std::string backup = (dir / c.backup).string();
        EXPECT_EQ(c.before.empty() ? appeared_notice(name, backup) : changed_notice(name, backup), headless_console());
        EXPECT_EQ(printed(edited), read_file(name));
        EXPECT_EQ(on_disk, read_file(dir / c.backup));
        EXPECT_EQ(c.left, entries(dir));
        if (!c.other_backup.empty()) {
            EXPECT_EQ(c.other_backup, read_file(name + ".bak")) << "the .bak that came meanwhile is another's";
        }
        if (!note.empty()) {
            std::string second_notice = edited_elsewhere_notice(name);
            if (c.before == short_text) second_notice += incomplete_notice(name, 3, name + ".bak");
            EXPECT_EQ(second_notice + " status 0 waited " + (c.before == short_text ? "4000" : "2000"), note);
            if (c.before == short_text) {
                EXPECT_EQ(short_text, read_file(name + ".bak")) << "the first .bak is kept";
            }
        }
    }
}

// Nothing is lost when the file on disk holds what was read, however it got
// there: no .bak, no notice.
// A run killed during its save leaves its new file beside the data file; the
// next save removes such files, only those it can prove are a gone run's of
// this program: its mark in the name, this user's, one name, no run holding it.
TEST_F(DataFileTest, NextSaveRemovesTheNewFilesOfAGoneRunOnly)
{
    std::string name = file("data.dat");
    const struct {
        const char* leaf;
        const char* what;
        bool removed;
    } planted[] = {
        {"data.dat.vormix1-tmp-Ab3xYz", "a gone run's new file", true},
        {"data.dat.bak.vormix1-tmp-Qw9rTz", "a gone run's copy on its way to the .bak", true},
        {"other.dat.vormix1-tmp-Zz0aB1", "a gone run's new file of a file beside", true},
        {"data.dat.vormix1-tmp-Live01", "a running save's new file, held and locked", false},
        {"data.dat.vormix1-tmp-Nobody", "another user's file of that name", false},
        {"data.dat.vormix1-tmp-Linked", "a file with a second name", false},
        {"data.dat.vormix1-tmp-Folder", "a directory", false},
        {"data.dat.vormix1-tmp-Symlnk", "a symbolic link", false},
        {"data.dat.Ab3xYz", "a file of another naming", false},
        {"data.dat.vormix1-tmp-Ab3xY", "five characters, not six", false},
        {"data.dat.vormix1-tmp-Ab3xYz.txt", "more after the six", false},
    };
    load_clean(name, printed(sample_set()));
    int live = -1;
    bool root_user = geteuid() == 0; // another user's file needs root to make
    for (const auto& p : planted) {
        std::string path = file(p.leaf);
        std::string leaf = p.leaf;
        if (leaf.ends_with("Nobody") && !root_user) continue;
        if (leaf.ends_with("Folder")) fs::create_directory(path);
        else if (leaf.ends_with("Symlnk")) fs::create_symlink("data.dat", path);
        else write_file(path, p.what);
        if (leaf.ends_with("Live01")) {
            live = open(path.c_str(), O_RDONLY);
            ASSERT_EQ(0, flock(live, LOCK_EX));
        }
        if (leaf.ends_with("Nobody")) {
            ASSERT_EQ(0, chown(path.c_str(), nobody, nobody));
        }
        if (leaf.ends_with("Linked")) fs::create_hard_link(path, root / "second-name");
    }
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    close(live);
    for (const auto& p : planted) {
        if (root_user || !std::string(p.leaf).ends_with("Nobody")) {
            EXPECT_EQ(!p.removed, fs::exists(fs::symlink_status(file(p.leaf)))) << p.what;
        }
    }
    EXPECT_EQ(printed(sample_set()), read_file(name));
    EXPECT_EQ("", headless_console());
}

TEST_F(DataFileTest, FileWithTheSameBytesIsNotChanged)
{
    std::string name = file("data.dat");
    std::string text = printed(sample_set());
    load_clean(name, text);
    write_file(name + ".new", text);
    fs::rename(name + ".new", name);
    parameter_set.print_parameters[0] = 1;
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_EQ("", headless_console());
    EXPECT_EQ(std::vector<std::string>{"data.dat"}, entries(work));
}

// ---- Names, links, attributes ---------------------------------------------------

// Every name the system takes saves: where NAME.XXXXXX or NAME.bak would be
// too long, shorter names serve, cut whole characters, and the notice names
// the .bak made.
TEST_F(DataFileTest, LongestNamesSaveAndTheirBakIsNamedAsAnnounced)
{
    std::string cyrillic;
    for (int k = 0; k < 127; k++) cyrillic += "д"; // two bytes each in UTF-8
    const struct {
        const char* what;
        std::string name;
        bool incomplete;
        std::string backup; // "" for none
    } cases[] = {
        {"250 bytes", std::string(250, 'a'), false, ""},
        {"250 bytes, incomplete", std::string(250, 'b'), true, std::string(250, 'b') + ".bak"},
        {"255 bytes", std::string(255, 'c'), false, ""},
        {"255 bytes, incomplete", std::string(255, 'd'), true, std::string(251, 'd') + ".bak"},
        {"255 bytes of Cyrillic and one more", cyrillic + "x", true, cyrillic.substr(0, 250) + ".bak"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = work / std::to_string(n++);
        fs::create_directory(dir);
        std::string name = (dir / c.name).string();
        std::string old = c.incomplete ? read_file(VORMIX1_TEST_DATA "/short.dat") : printed(sample_set());
        write_file(name, old);
        ASSERT_EQ(old, read_file(name));
        headless_reset();
        parameter_set = {};
        load_parameter_set(name.c_str());
        std::string backup = (dir / c.backup).string();
        EXPECT_EQ(c.incomplete ? incomplete_notice(name, 3, backup) : "", headless_console());
        parameter_set.print_parameters[7] = 7;
        headless_reset();
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        EXPECT_EQ("", headless_console());
        EXPECT_EQ(printed(parameter_set), read_file(name));
        std::vector<std::string> left = {c.name};
        if (c.incomplete) {
            EXPECT_EQ(old, read_file(backup));
            left.push_back(c.backup);
            std::sort(left.begin(), left.end());
        }
        EXPECT_EQ(left, entries(dir));
    }
}

// A link planted in a sticky world-writable directory is followed only by its
// owner, or when its owner owns the directory, as the kernel's
// fs.protected_symlinks has it, whatever this machine's setting. A refused
// link leaves its target as it was, and the values go to a rescue file.
TEST_F(DataFileTest, LinkInAStickySharedDirectoryIsFollowedOnlyAsTheKernelWould)
{
    if (geteuid() != 0) GTEST_SKIP() << "the links of other users need root to plant";
    constexpr uid_t other = nobody - 1;
    fs::path victim_dir = root / "victim";
    fs::create_directory(victim_dir);
    fs::permissions(victim_dir, fs::perms(0777));
    const struct {
        const char* what;
        mode_t directory_mode;
        uid_t directory_owner, link_owner;
        bool as_nobody; // the editor runs as nobody, else as root
        bool followed;
    } cases[] = {
        {"another user's link, followed by root", 01777, 0, nobody, false, false},
        {"another user's link, followed by nobody", 01777, 0, other, true, false},
        {"nobody's own link", 01777, 0, nobody, true, true},
        {"the directory owner's link", 01777, 0, 0, true, true},
        {"a link of the directory's owner, followed by root", 01777, nobody, nobody, false, true},
        {"a directory not world-writable", 01775, 0, nobody, false, true},
        {"a directory not sticky", 0777, 0, nobody, false, true},
    };
    std::string victim_text = printed(sample_set());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path shared = root / ("shared" + std::to_string(n));
        fs::create_directory(shared);
        ASSERT_EQ(0, chown(shared.c_str(), c.directory_owner, c.directory_owner));
        ASSERT_EQ(0, chmod(shared.c_str(), c.directory_mode));
        fs::path victim = victim_dir / ("victim" + std::to_string(n++) + ".dat");
        write_file(victim, victim_text);
        chmod(victim.c_str(), 0666);
        std::string name = (shared / "data.dat").string();
        fs::create_symlink(victim, name);
        ASSERT_EQ(0, lchown(name.c_str(), c.link_owner, c.link_owner));

        child_outcome outcome = run_in_child(c.as_nobody, [&](std::string*) {
            load_parameter_set(name.c_str());
            parameter_set.print_parameters[3] = 3;
            return save_parameter_set(name.c_str());
        });
        if (!outcome.ran) GTEST_SKIP() << outcome.note;
        parameter_values values = c.followed ? sample_set() : parameter_values{};
        values.print_parameters[3] = 3;
        EXPECT_TRUE(fs::is_symlink(name));
        if (c.followed) {
            EXPECT_EQ(0, outcome.status);
            EXPECT_EQ("", outcome.console);
            EXPECT_EQ(printed(values), read_file(victim));
            continue;
        }
        EXPECT_EQ(255, outcome.status);
        EXPECT_EQ(victim_text, read_file(victim)) << "written through a planted link";
        std::string rescued = rescue_file();
        ASSERT_NE("", rescued);
        EXPECT_EQ(printed(values), read_file(rescued));
        EXPECT_EQ(refused_notice(name, std::strerror(EACCES)) + unsaved_notice(name, EACCES, rescued), outcome.console);
        fs::remove(rescued);
    }
}

// What the file was is kept: its special mode bits and owner on the new file,
// and its mode and owner on the .bak, whether a second name or a copy.
TEST_F(DataFileTest, ReplacedFileAndItsBakKeepModeBitsAndOwner)
{
    bool as_root = geteuid() == 0;
    const struct {
        const char* what;
        mode_t mode;
        bool incomplete;  // a .bak is due
        bool copied_bak;  // no second name: the .bak is a copy
    } cases[] = {
        {"setuid, setgid and sticky", 07755, false, false},
        {"setgid only", 02640, false, false},
        {"a .bak as a second name", 04750, true, false},
        {"a .bak copied", 04750, true, true},
        {"a .bak copied, unusual bits", 01604, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = file("kept" + std::to_string(n++) + ".dat");
        std::string old = c.incomplete ? read_file(VORMIX1_TEST_DATA "/short.dat") : printed(sample_set());
        write_file(name, old);
        if (as_root) {
            ASSERT_EQ(0, chown(name.c_str(), nobody, nobody));
        }
        ASSERT_EQ(0, chmod(name.c_str(), c.mode));
        struct stat before;
        ASSERT_EQ(0, stat(name.c_str(), &before));
        headless_reset();
        parameter_set = {};
        load_parameter_set(name.c_str());
        parameter_set.print_parameters[2] = 2;
        save_faults.link = {0, c.copied_bak ? 1 : 0, EPERM};
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        save_faults = {};
        EXPECT_EQ(printed(parameter_set), read_file(name));
        struct stat after;
        ASSERT_EQ(0, stat(name.c_str(), &after));
        EXPECT_EQ(c.mode, after.st_mode & 07777) << std::oct << (after.st_mode & 07777);
        EXPECT_EQ(before.st_uid, after.st_uid);
        EXPECT_EQ(before.st_gid, after.st_gid);
        EXPECT_NE(before.st_ino, after.st_ino) << "replaced, not written over";
        if (!c.incomplete) continue;
        struct stat backup;
        ASSERT_EQ(0, stat((name + ".bak").c_str(), &backup));
        EXPECT_EQ(old, read_file(name + ".bak"));
        EXPECT_EQ(c.mode, backup.st_mode & 07777) << std::oct << (backup.st_mode & 07777);
        EXPECT_EQ(before.st_uid, backup.st_uid);
        EXPECT_EQ(before.st_gid, backup.st_gid);
        EXPECT_EQ(c.copied_bak, backup.st_ino != before.st_ino);
    }
}

// A large file with holes keeps them: its .bak is a second name of it, made
// at no cost whatever its size.
TEST_F(DataFileTest, BakOfAHugeSparseFileCostsNothing)
{
    std::string name = file("huge.dat");
    write_file(name, "1.5\r\n2.5\r\n");
    ASSERT_EQ(0, truncate(name.c_str(), 2LL << 30));
    struct stat before;
    ASSERT_EQ(0, stat(name.c_str(), &before));
    load_parameter_set(name.c_str());
    EXPECT_EQ(incomplete_notice(name, 2, name + ".bak"), headless_console());
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    struct stat backup;
    ASSERT_EQ(0, stat((name + ".bak").c_str(), &backup));
    EXPECT_EQ(before.st_ino, backup.st_ino);
    EXPECT_EQ(2LL << 30, backup.st_size);
    EXPECT_EQ(before.st_blocks, backup.st_blocks);
    EXPECT_EQ(printed(parameter_set), read_file(name));
}

// ---- Other users and the save's rights ------------------------------------------

// The files below a directory as lstat sees them, with a hash of the bytes
// of each regular one: any change to the tree shows.
std::string snapshot(const fs::path& directory)
{
    std::string text;
    std::vector<fs::path> paths = {directory};
    for (const auto& entry : fs::recursive_directory_iterator(directory)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) continue;
        text += path.string() + " mode " + std::to_string(status.st_mode) + " owner " + std::to_string(status.st_uid) +
                " inode " + std::to_string(status.st_ino) + "\n";
        if (S_ISREG(status.st_mode)) text += "  bytes " + std::to_string(std::hash<std::string>{}(read_file(path))) + "\n";
    }
    return text;
}

// The regular files below directory (no link followed) whose bytes hold text.
std::vector<std::string> files_holding(const fs::path& directory, const std::string& text)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file() && !entry.is_symlink() && read_file(entry.path()).find(text) != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

// Another user's program that swaps a and b (renameat2 RENAME_EXCHANGE) at
// the save's meeting, the call'th `pass` such call.
struct exchange {
    pid_t child;
    int tell[2];   // the save tells it
    int answer[2]; // it answers, once it swapped
};

exchange start_exchange(const fs::path& a, const fs::path& b, save_call call, int pass)
{
    exchange e = {-1, {-1, -1}, {-1, -1}};
    if (pipe(e.tell) != 0 || pipe(e.answer) != 0) return e;
    e.child = fork();
    if (e.child == 0) {
        close(e.tell[1]);
        close(e.answer[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 || setresuid(nobody, nobody, nobody) != 0)
            _exit(3);
        char byte = 0;
        if (read(e.tell[0], &byte, 1) != 1) _exit(1);
        int swapped = renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        if (write(e.answer[1], &byte, 1) != 1) _exit(4);
        _exit(swapped == 0 ? 0 : 2);
    }
    close(e.tell[0]);
    close(e.answer[1]);
    save_faults.meeting = {call, pass, e.tell[1], e.answer[0]};
    return e;
}

// 0: swapped; 1: the save never met it; 2: the swap was refused; 3: no
// other user.
int finish_exchange(exchange* e)
{
    close(e->tell[1]);
    close(e->answer[0]);
    save_faults.meeting = {};
    int status = wait_bounded(e->child, 5000);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OtherUserTest : public DataFileTest {
protected:
    fs::path secret;                                   // root's own directory of the case
    const std::string secret_text = "root's own 3.25\r\n"; // the bytes of root's file in it
    std::string secret_before;                         // all of it before the save

    void SetUp() override
    {
        DataFileTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "another user's moves against root's save need root";
        signal(SIGPIPE, SIG_IGN);
    }

    // A new root-only directory holding root's 0600 file, for one case.
    void make_secret(int n)
    {
        secret = root / ("secret" + std::to_string(n));
        fs::create_directory(secret);
        fs::permissions(secret, fs::perms(0700));
        write_file(secret / "keep.dat", secret_text);
        EXPECT_EQ(0, chmod((secret / "keep.dat").c_str(), 0600));
        secret_before = snapshot(secret);
    }

    // A directory of nobody's within work.
    fs::path users_directory(const std::string& name) const
    {
        fs::path directory = work / name;
        fs::create_directory(directory);
        EXPECT_EQ(0, chown(directory.c_str(), nobody, nobody));
        return directory;
    }

    // A file or link of nobody's.
    static void give_to_nobody(const fs::path& path) { EXPECT_EQ(0, lchown(path.c_str(), nobody, nobody)); }

    // NAME.bak and NAME.1.bak to NAME.30.bak, made after the load: names the
    // save looks past for a free .bak, a wider window for the other user.
    static void plant_backups(const fs::path& name)
    {
        for (int k = 0; k <= 30; k++)
            write_file(name.string() + "." + (k == 0 ? std::string() : std::to_string(k) + ".") + "bak", "planted");
    }
};

// Root edits a file in another user's directory; that user swaps the
// directory for a link to root's own one while the save runs. Whatever the
// step it meets, root's directory stays as it was and the values are in the
// directory the save opened.
TEST_F(OtherUserTest, SwappingTheDirectoryForALinkCannotSteerTheSave)
{
    std::string short_text = read_file(VORMIX1_TEST_DATA "/short.dat");
    const struct {
        const char* what;
        bool incomplete; // a .bak is due
        save_call call;  // where the swap comes
        int pass;
    } cases[] = {
        {"before the new file is made", false, call_create, 0},
        {"before the file is read again", false, call_open, 0},
        {"before the new file takes the name", false, call_rename, 0},
        {"before the .bak's second name", true, call_link, 0},
        {"before the .bak's copy is made", true, call_create, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path shared = users_directory("shared" + std::to_string(n++));
        fs::path sub = shared / "sub";
        fs::create_directory(sub);
        give_to_nobody(sub);
        make_secret(n);
        std::string name = (sub / "run1.dat").string();
        write_file(name, c.incomplete ? short_text : printed(sample_set()));
        give_to_nobody(name);
        fs::create_symlink(secret, shared / "link");
        give_to_nobody(shared / "link");
        headless_reset();
        parameter_set = {};
        load_parameter_set(name.c_str());
        plant_backups(sub / "run1.dat");
        parameter_set.print_parameters[5] = 55;
        if (c.call == call_link) save_faults.link = {0, 0, 0};
        if (c.call == call_create && c.incomplete) save_faults.link = {0, 1, EPERM};
        exchange e = start_exchange(sub, shared / "link", c.call, c.pass);
        int status = save_parameter_set(name.c_str());
        save_faults = {};
        EXPECT_EQ(0, finish_exchange(&e)) << "the other user's program never swapped";
        EXPECT_EQ(secret_before, snapshot(secret)) << "root's own directory changed";
        EXPECT_EQ(0, status);
        fs::path opened = shared / "link"; // where the directory went
        EXPECT_EQ(printed(parameter_set), read_file(opened / "run1.dat"));
        struct stat saved;
        ASSERT_EQ(0, lstat((opened / "run1.dat").c_str(), &saved));
        EXPECT_EQ(nobody, saved.st_uid);
        if (c.incomplete) {
            EXPECT_EQ(short_text, read_file(opened / "run1.dat.31.bak"));
        }
    }
}

// The file itself is swapped for a link to root's file, where the save
// writes in place (it has a second name) or replaces it: root's file is never
// read, written or copied, and its bytes land in no file of the user's.
TEST_F(OtherUserTest, SwappingTheFileForALinkCannotSteerTheSave)
{
    std::string short_text = read_file(VORMIX1_TEST_DATA "/short.dat");
    const struct {
        const char* what;
        bool second_name; // written in place
        bool incomplete;  // a .bak is due
        save_call call;   // where the swap comes
        int pass;
    } cases[] = {
        {"in place, before the check's read", true, false, call_open, 0},
        {"in place, before the read for the restore", true, false, call_open, 1},
        {"in place, before it is written over", true, false, call_open, 2},
        {"in place, before the .bak's copy is read", true, true, call_open, 1},
        {"in place, before the .bak's copy is made", true, true, call_create, 0},
        {"in place, after the .bak, before it is written over", true, true, call_rename, 0},
        {"replaced, before the new file is made", false, false, call_create, 0},
        {"replaced, before the new file takes the name", false, false, call_rename, 0},
        {"replaced, before the .bak's second name", false, true, call_link, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path shared = users_directory("shared" + std::to_string(n++));
        make_secret(n);
        std::string name = (shared / "run1.dat").string();
        std::string before = c.incomplete ? short_text : printed(sample_set());
        write_file(name, before);
        give_to_nobody(name);
        if (c.second_name) {
            ASSERT_EQ(0, link(name.c_str(), (shared / "other.dat").c_str()));
        }
        fs::create_symlink(secret / "keep.dat", shared / "evil");
        give_to_nobody(shared / "evil");
        headless_reset();
        parameter_set = {};
        load_parameter_set(name.c_str());
        plant_backups(name);
        parameter_set.print_parameters[6] = 66;
        exchange e = start_exchange(name, shared / "evil", c.call, c.pass);
        int status = save_parameter_set(name.c_str());
        EXPECT_EQ(0, finish_exchange(&e)) << "the other user's program never swapped";
        EXPECT_EQ(secret_before, snapshot(secret)) << "root's own file changed";
        EXPECT_EQ(std::vector<std::string>{}, files_holding(shared, secret_text)) << "root's bytes copied out";
        std::string rescued = rescue_file();
        if (status == 0) {
            EXPECT_EQ("", rescued);
            EXPECT_TRUE(read_file(shared / "evil") == printed(parameter_set) ||
                        read_file(shared / "run1.dat") == printed(parameter_set))
                << "the values are in neither name";
        } else {
            ASSERT_NE("", rescued);
            EXPECT_EQ(printed(parameter_set), read_file(rescued));
            EXPECT_EQ(before, read_file(shared / "evil")) << "the user's file, failed, kept its bytes";
            fs::remove(rescued);
        }
    }
}

// The new file and the .bak's copy are their maker's only (0600, root's)
// while their bytes are written: no one else can open them before they get
// the old file's mode and owner.
TEST_F(DataFileTest, NewFilesAreTheirMakersOnlyWhileTheirBytesAreWritten)
{
    if (geteuid() != 0) GTEST_SKIP() << "an owner to give needs root";
    const struct {
        const char* what;
        bool copied_bak; // an incomplete file whose .bak is a copy, met at its write
        std::string seen; // mode and owner of each file beside the data file, sorted
    } cases[] = {{"the new file", false, "600 0\n"},
                 {"the .bak's copy, beside the finished new file", true, "600 0\n644 65534\n"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = work / std::to_string(n++);
        fs::create_directory(dir);
        std::string name = (dir / "data.dat").string();
        write_file(name, c.copied_bak ? read_file(VORMIX1_TEST_DATA "/short.dat") : printed(sample_set()));
        ASSERT_EQ(0, chown(name.c_str(), nobody, nobody));
        ASSERT_EQ(0, chmod(name.c_str(), 0644));
        headless_reset();
        parameter_set = {};
        load_parameter_set(name.c_str());
        // An observer that, at the meeting, notes each file but the data file.
        int tell[2], answer[2], seen[2];
        ASSERT_EQ(0, pipe(tell));
        ASSERT_EQ(0, pipe(answer));
        ASSERT_EQ(0, pipe(seen));
        pid_t observer = fork();
        if (observer == 0) {
            char byte = 0;
            if (read(tell[0], &byte, 1) != 1) _exit(1);
            std::vector<std::string> lines;
            for (const auto& entry : fs::directory_iterator(dir)) {
                struct stat status;
                if (entry.path().filename() == "data.dat" || lstat(entry.path().c_str(), &status) != 0) continue;
                char line[64];
                std::snprintf(line, sizeof line, "%o %u\n", static_cast<unsigned>(status.st_mode & 07777),
                              static_cast<unsigned>(status.st_uid));
                lines.push_back(line);
            }
            std::sort(lines.begin(), lines.end());
            std::string noted;
            for (const std::string& line : lines) noted += line;
            if (write(seen[1], noted.data(), noted.size()) < 0) _exit(2);
            if (write(answer[1], &byte, 1) != 1) _exit(3);
            _exit(0);
        }
        close(tell[0]);
        close(answer[1]);
        close(seen[1]);
        if (c.copied_bak) save_faults.link = {0, 1, EPERM};
        save_faults.meeting = {call_write, c.copied_bak ? 1 : 0, tell[1], answer[0]};
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        save_faults = {};
        close(tell[1]);
        close(answer[0]);
        std::string noted = read_until_closed(seen[0]);
        EXPECT_TRUE(ended_well(wait_bounded(observer, 5000)));
        EXPECT_EQ(c.seen, noted);
        struct stat after;
        ASSERT_EQ(0, stat(name.c_str(), &after));
        EXPECT_EQ(0644u, after.st_mode & 07777);
        EXPECT_EQ(nobody, after.st_uid);
    }
}

// An access list in the form the kernel keeps it (system.posix_acl_access):
// the owner rw, nobody rw, the group nothing, the mask rw, others nothing.
std::string access_list_for_nobody()
{
    const uint16_t entries[][2] = {{0x01, 6}, {0x02, 6}, {0x04, 0}, {0x10, 6}, {0x20, 0}};
    const uint32_t ids[] = {0xFFFFFFFF, nobody, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    std::string list("\x02\x00\x00\x00", 4);
    for (int k = 0; k < 5; k++) {
        char entry[8];
        std::memcpy(entry, entries[k], 4);
        std::memcpy(entry + 4, &ids[k], 4);
        list.append(entry, 8);
    }
    return list;
}

// An extended attribute's value, or "(none)".
std::string attribute(const fs::path& path, const char* name)
{
    char value[4096];
    ssize_t length = lgetxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? "(none)" : std::string(value, length);
}

// A file shared with one more user by an access list, and carrying a user.
// attribute, keeps both and its mode, replaced or written in place, and so
// does its .bak: no one gains a right.
TEST_F(DataFileTest, AccessListAndExtendedAttributesAreKept)
{
    std::string short_text = read_file(VORMIX1_TEST_DATA "/short.dat");
    const struct {
        const char* what;
        bool second_name; // written in place
        bool copied_bak;  // an incomplete file whose .bak is a copy
    } cases[] = {
        {"replaced", false, false},
        {"replaced, its .bak a copy", false, true},
        {"written in place, its .bak a copy", true, true},
    };
    std::string list = access_list_for_nobody();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = file("shared" + std::to_string(n++) + ".dat");
        write_file(name, c.copied_bak ? short_text : printed(sample_set()));
        ASSERT_EQ(0, chmod(name.c_str(), 0640));
        ASSERT_EQ(0, setxattr(name.c_str(), "system.posix_acl_access", list.data(), list.size(), 0)) << std::strerror(errno);
        ASSERT_EQ(0, setxattr(name.c_str(), "user.project", "press 7", 7, 0)) << std::strerror(errno);
        if (c.second_name) {
            ASSERT_EQ(0, link(name.c_str(), (name + ".link").c_str()));
        }
        struct stat before;
        ASSERT_EQ(0, stat(name.c_str(), &before));
        ASSERT_EQ(0660u, before.st_mode & 07777) << "the mask stands for the group bits";
        headless_reset();
        parameter_set = {};
        load_parameter_set(name.c_str());
        parameter_set.print_parameters[7] = 77;
        if (c.copied_bak) save_faults.link = {0, 1, EPERM};
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        save_faults = {};
        EXPECT_EQ(printed(parameter_set), read_file(name));
        std::vector<std::string> kept = {name};
        if (c.copied_bak) kept.push_back(name + ".bak");
        for (const std::string& path : kept) {
            SCOPED_TRACE(path);
            struct stat after;
            ASSERT_EQ(0, stat(path.c_str(), &after));
            EXPECT_EQ(before.st_mode & 07777, after.st_mode & 07777) << std::oct << (after.st_mode & 07777);
            EXPECT_EQ(list, attribute(path, "system.posix_acl_access"));
            EXPECT_EQ("press 7", attribute(path, "user.project"));
        }
    }
}

// Control bytes of a name never reach the terminal: a name that would set the
// window title and clear the screen is shown escaped; the bytes of its own
// encoding pass unchanged.
TEST_F(DataFileTest, ControlBytesOfANameArePrintedEscaped)
{
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"a\x1b]0;owned\x07\x1b[2J.dat", "a\\033]0;owned\\007\\033[2J.dat"},
        {"tab\tnew\nline\rdel\x7f.dat", "tab\\011new\\012line\\015del\\177.dat"},
        {"\x01\x1f \x20~", "\\001\\037  ~"},
        {"сталь.dat", "сталь.dat"},
        {"\xa1\xe0\xae\xad\xef\x9b\x80.dat", "\xa1\xe0\xae\xad\xef\x9b\x80.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        headless_reset();
        load_parameter_set(file(c.name).c_str());
        EXPECT_EQ(new_file_notice(file(c.shown)), headless_console());
    }
    std::string long_name(300, '\x1b');
    std::string escaped;
    for (int k = 0; k < 300; k++) escaped += "\\033";
    headless_reset();
    load_parameter_set(long_name.c_str());
    EXPECT_EQ(refused_notice(escaped, std::strerror(ENAMETOOLONG)), headless_console());
}

// ---- The locale and the example --------------------------------------------------

TEST_F(DataFileTest, RussianLocaleChangesNothingInTheFile)
{
    parameter_values sample = sample_set();
    std::string expected = printed(sample); // in the C locale
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr)
        GTEST_SKIP() << "the locale ru_RU.UTF-8 is not installed (scripts/setup.sh generates it)";
    std::string name = file("locale.dat");
    load_parameter_set(name.c_str());
    parameter_set = sample;
    int saved = save_parameter_set(name.c_str());
    parameter_set = {};
    load_parameter_set(name.c_str());
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(0, saved);
    EXPECT_EQ(expected, read_file(name));
    EXPECT_TRUE(same_set(sample, parameter_set));
}

TEST_F(DataFileTest, SteelExampleSavesBackToTheSameBytes)
{
    std::string example = read_file(VORMIX1_TEST_DATA "/../../examples/steel.dat");
    ASSERT_EQ(167, std::count(example.begin(), example.end(), '\n'));
    EXPECT_EQ(167, static_cast<int>(std::count(example.begin(), example.end(), '\r')));
    std::string name = file("steel.dat");
    load_clean(name, example);
    const parameter_values& steel = parameter_set;
    EXPECT_GT(steel.initial_data[0], 100.0);  // yield stress of a steel, MPa
    EXPECT_LT(steel.initial_data[0], 2000.0);
    EXPECT_GT(steel.initial_data[6], 7.6);    // density, g/cm^3
    EXPECT_LT(steel.initial_data[6], 8.1);
    EXPECT_EQ(0.5, steel.initial_data[7]);    // specific heat, J/(g*K)
    EXPECT_EQ(10, steel.print_parameters[26]); // KPR: every 10th stage
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_EQ(example, read_file(name));
}

// ---- What the save checked, at every step after the check ---------------------------

// The save of name with act run on a thread of this process at the save's
// meeting (before the pass'th call of its kind), while the save waits; *met
// says whether it came. The save's status.
int save_meeting(const std::string& name, save_call call, int pass, const std::function<void()>& act, bool* met)
{
    int tell[2], answer[2];
    *met = false;
    if (pipe(tell) != 0 || pipe(answer) != 0) return -1;
    std::thread other([&] {
        char byte = 0;
        if (read(tell[0], &byte, 1) != 1) return; // the save never came
        act();
        *met = true;
        if (write(answer[1], &byte, 1) != 1) std::abort();
    });
    save_faults.meeting = {call, pass, tell[1], answer[0]};
    int status = save_parameter_set(name.c_str());
    save_faults.meeting = {};
    close(tell[1]);
    other.join();
    for (int fd : {tell[0], answer[0], answer[1]}) close(fd);
    return status;
}

// Another program swaps the data file for another file (not a link, which no
// open follows) between the save's check and its step: the file the step
// opens, and the one at the name its new file takes, must be the one checked.
// The other file is never written over nor replaced; the values go to a
// rescue file.
TEST_F(DataFileTest, AFileSwappedAfterTheCheckIsNeitherWrittenOverNorReplaced)
{
    const std::string other_text = "another program's file\r\n";
    const struct {
        const char* what;
        bool second_name; // written in place
        save_call call;   // where the swap comes
        int pass;
    } cases[] = {
        {"in place, swapped before it is written over", true, call_open, 2},
        {"in place, swapped before the read for its restore", true, call_open, 1},
        {"replaced, swapped before the new file takes the name", false, call_fsync, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = file("run" + std::to_string(n) + ".dat"), other = file("other" + std::to_string(n++) + ".dat");
        write_file(name, printed(sample_set()));
        write_file(other, other_text);
        if (c.second_name) fs::create_hard_link(name, name + ".second");
        headless_reset();
        load_parameter_set(name.c_str());
        parameter_set.print_parameters[6] = 66;
        bool met = false;
        int status = save_meeting(name, c.call, c.pass, [&] {
            EXPECT_EQ(0, renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE));
        }, &met);
        ASSERT_TRUE(met) << "the save never came to the swap";
        EXPECT_EQ(other_text, read_file(name)) << "the other file, now at the name, was written over or replaced";
        EXPECT_EQ(printed(sample_set()), read_file(other)) << "the checked file changed under its other name";
        EXPECT_NE(0, status);
        std::string rescued = rescue_file();
        ASSERT_NE("", rescued) << headless_console();
        EXPECT_EQ(printed(parameter_set), read_file(rescued));
        fs::remove(rescued);
    }
}

// Files of two file systems can have the same number: a file is the checked
// one only when both its file system and its number are. A file of a tmpfs
// of its own with the data file's number bound over the data file's name
// after the check is neither written over nor taken for the data file.
TEST_F(DataFileTest, AFileOfTheSameNumberOnAnotherFileSystemIsNotTheCheckedOne)
{
    const std::string other_text = "a file of another file system\r\n";
    const struct {
        const char* what;
        bool second_name; // written in place
        save_call call;   // where the other file is bound over the name
        int pass;
    } cases[] = {
        {"in place, bound before it is written over", true, call_open, 2},
        {"replaced, bound before the new file takes the name", false, call_fsync, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path a = work / "a", b = work / "b";
        std::error_code ignored;
        fs::remove_all(a, ignored);
        fs::remove_all(b, ignored);
        fs::create_directory(a);
        fs::create_directory(b);
        std::string name = (a / "data.dat").string(), other = (b / "other.dat").string();
        child_outcome outcome = run_in_child(false, [&](std::string* note) {
            if (!own_mount_namespace(note)) return child_cannot_start;
            if (mount("tmpfs", a.c_str(), "tmpfs", 0, "size=1m") != 0 || mount("tmpfs", b.c_str(), "tmpfs", 0, "size=1m") != 0) {
                *note = std::string("no tmpfs: ") + std::strerror(errno);
                return child_cannot_start;
            }
            write_file(name, printed(sample_set()));
            write_file(other, other_text);
            if (c.second_name) fs::create_hard_link(name, name + ".second");
            struct stat mine, theirs;
            if (stat(name.c_str(), &mine) != 0 || stat(other.c_str(), &theirs) != 0 || mine.st_ino != theirs.st_ino ||
                mine.st_dev == theirs.st_dev) {
                *note = "the two file systems gave their files different numbers";
                return child_cannot_start;
            }
            load_parameter_set(name.c_str());
            parameter_set.print_parameters[6] = 66;
            bool met = false;
            int status = save_meeting(name, c.call, c.pass, [&] {
                if (mount(other.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0) std::abort();
            }, &met);
            if (!met) return 3;
            if (read_file(other) != other_text) return 4; // written over, or replaced through the mount
            umount2(name.c_str(), MNT_DETACH);
            if (read_file(name) != printed(sample_set())) return 5; // the checked file changed
            return status == 0 ? 6 : 0;
        });
        if (outcome.status == child_cannot_start) GTEST_SKIP() << outcome.note;
        EXPECT_EQ(0, outcome.status) << "3 never met, 4 the other file written, 5 the checked file changed, "
                                        "6 the save said it was done; "
                                     << outcome.console;
        std::string rescued = rescue_file();
        EXPECT_NE("", rescued);
        if (!rescued.empty()) fs::remove(rescued);
    }
}

// A file deleted between the save's check and its replace (another program,
// or the user in a shell) is no reason to fail: the new file takes the free
// name.
TEST_F(DataFileTest, AFileGoneBeforeTheReplaceStillGetsTheValues)
{
    std::string name = file("run.dat");
    write_file(name, printed(sample_set()));
    load_parameter_set(name.c_str());
    parameter_set.print_parameters[6] = 66;
    bool met = false;
    int status = save_meeting(name, call_fsync, 0, [&] { EXPECT_EQ(0, unlink(name.c_str())); }, &met);
    ASSERT_TRUE(met) << "the save never came to the removal";
    EXPECT_EQ(0, status) << headless_console();
    EXPECT_EQ(printed(parameter_set), read_file(name));
    EXPECT_EQ(std::vector<std::string>{"run.dat"}, entries(work));
    EXPECT_EQ("", rescue_file());
}

// A file deleted while it is edited has no identity for the save to check:
// a link planted at its name after the save looked (another user's, to a
// file of root's own) must not be followed by any open, so nothing of that
// file (its extended attributes, its access list) reaches the new file.
TEST_F(DataFileTest, ALinkPlantedAtADeletedFilesNameIsNeverFollowed)
{
    fs::path secret = root / "secret.txt";
    write_file(secret, "root's own\n");
    if (setxattr(secret.c_str(), "user.secret", "root only", 9, 0) != 0)
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    std::string name = file("run.dat");
    write_file(name, printed(sample_set()));
    load_parameter_set(name.c_str());
    ASSERT_EQ(0, unlink(name.c_str()));
    parameter_set.print_parameters[6] = 66;
    bool met = false;
    int status = save_meeting(name, call_open, 0, [&] { fs::create_symlink(secret, name); }, &met);
    ASSERT_TRUE(met) << "the save never came to the planting";
    EXPECT_EQ("root's own\n", read_file(secret));
    for (const std::string& entry : entries(work)) {
        SCOPED_TRACE(entry);
        EXPECT_EQ("(none)", attribute(work / entry, "user.secret"));
    }
    std::string rescued = rescue_file();
    if (status == 0) {
        EXPECT_EQ(printed(parameter_set), read_file(name));
    } else {
        ASSERT_NE("", rescued);
        EXPECT_EQ(printed(parameter_set), read_file(rescued));
    }
}

// The save's directory is held one component at a time, none of them a link:
// a folder of the path swapped for a link after follow_links resolved it
// (another user's, to a folder of root's) cannot lead the save elsewhere.
TEST_F(DataFileTest, TheSavesDirectoryIsHeldThroughNoLink)
{
    fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere / "sub");
    write_file(elsewhere / "sub" / "run.dat", "elsewhere's own\r\n");
    fs::create_directories(work / "real" / "sub");
    write_file(work / "real" / "sub" / "run.dat", printed(sample_set()));
    fs::create_directory_symlink(elsewhere, work / "link");
    fs::create_directory_symlink(elsewhere / "sub", work / "real" / "last");
    const struct {
        const char* what;
        fs::path path;
        bool held;
    } cases[] = {
        {"no link", work / "real" / "sub" / "run.dat", true},
        {"a link in the middle", work / "link" / "sub" / "run.dat", false},
        {"a link as the file's folder", work / "real" / "last" / "run.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        file_status status;
        int error = hold_directory_of(c.path.c_str(), &status);
        EXPECT_EQ(c.held, error == 0) << std::strerror(error);
        release_directory();
    }
}

} // namespace
