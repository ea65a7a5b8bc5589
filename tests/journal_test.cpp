// The journal of the values on the headless machine, each run in a child of
// its own: killed with SIGKILL while editing, the next start takes the values
// back or keeps them aside; a torn line, a journal without checks; a disk
// that fills after the start; the places tried in turn; long names cut
// short; a journal held by a run that lives; an ending before the editing; a
// torn in-place write; a found journal that cannot be moved aside, a file
// changed since the journal's run read it, an ending during the question,
// no journal and a yes, the journal as a data file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/run.h"
#include "data/data_file.h"
#include "data/journal.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "support/file_check.h"
#include "host/signals.h"
#include "machine/cp866.h"
#include "machine/headless/headless.h"
#include "machine/keys.h"
#include "support/screen_check.h"
#include "support/process.h"
#include "support/temp.h"

namespace fs = std::filesystem;

namespace {

constexpr int cannot_start = 77; // the child could not make what the case needs

// The base file: value k is k + 1, integers in column 2 too.
std::vector<std::string> base_lines()
{
    std::vector<std::string> lines;
    for (int k = 0; k < 167; k++) lines.push_back(std::to_string(k + 1));
    return lines;
}

std::string file_text(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A journal line's check: the low 32 bits of the 64-bit FNV-1a of its number
// (one byte) and its 30 padded bytes, highest bit first, a tab for each 1.
std::string line_check(int index, const std::string& padded)
{
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char c : static_cast<char>(index) + padded) hash = (hash ^ c) * 1099511628211ull;
    std::string check;
    for (int bit = 31; bit >= 0; bit--) check += (hash >> bit) & 1 ? '\t' : ' ';
    return check;
}

// A journal's bytes: the same lines, each padded with blanks to 30 bytes,
// then its check, then CR LF: 64 bytes.
std::string journal_text(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t k = 0; k < lines.size(); k++) {
        std::string padded = lines[k] + std::string(30 - lines[k].size(), ' ');
        text += padded + line_check(static_cast<int>(k), padded) + "\r\n";
    }
    return text;
}

// This format's 167 lines: as journal_text makes them, the last blank of each
// value that differs from the base file's a tab, the mark of a typed place.
std::string typed_journal_lines(const std::vector<std::string>& lines)
{
    const std::vector<std::string> base = base_lines();
    std::string text;
    for (size_t k = 0; k < lines.size(); k++) {
        std::string padded = lines[k] + std::string(29 - lines[k].size(), ' ') + (lines[k] != base[k] ? '\t' : ' ');
        text += padded + line_check(static_cast<int>(k), padded) + "\r\n";
    }
    return text;
}

// The value lines of a journal of this format (after them its record of the
// file read); any other text as it is, for the difference to show.
std::string value_lines(const std::string& journal)
{
    return journal.size() == static_cast<size_t>(journal_size) ? journal.substr(0, journal_lines_size) : journal;
}

// A journal of the earlier format, which had no checks: 28 bytes and CR LF.
std::string unchecked_journal_text(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + std::string(28 - line.size(), ' ') + "\r\n";
    return text;
}

// The base lines with the edits the typing session makes.
std::vector<std::string> edited_lines()
{
    std::vector<std::string> lines = base_lines();
    lines[0] = "2.5";
    lines[1] = "-7000";
    return lines;
}

// Item 0 to 2.5, item 1 to -7E3, each stored with Enter.
void type_edits()
{
    headless_type({key_enter});
    headless_type_text("2.5");
    headless_type({key_enter});
    headless_type({key_down});
    headless_type({key_enter});
    headless_type_text("-7E3");
    headless_type({key_enter});
}

// The run sequence on name, as the program runs it; the keys typed before.
int run_on(const std::string& name)
{
    char program[] = "vormix1";
    std::vector<char> argument(name.begin(), name.end());
    argument.push_back(0);
    char* argv[] = {program, argument.data(), nullptr};
    return run(2, argv);
}

// What a child did: how it ended and what it printed.
struct ending {
    int wait_status;     // as waitpid gives it, -1 when it hung
    std::string console; // CP866, as far as it got (not for a killed child)
};

// body in a child of its own, on a fresh headless machine; its console is
// written to console_file before it ends by itself.
ending in_child(const fs::path& console_file, const std::function<int()>& body)
{
    fs::remove(console_file);
    pid_t child = fork();
    if (child == 0) {
        headless_reset();
        int status = body();
        write_file(console_file, headless_console());
        _exit(status & 0xFF);
    }
    int wait_status = wait_bounded(child, 20000);
    return {wait_status, read_file(console_file)};
}

bool exited_with(const ending& end, int status)
{
    return end.wait_status != -1 && WIFEXITED(end.wait_status) && WEXITSTATUS(end.wait_status) == status;
}

std::vector<std::string> entries(const fs::path& directory)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(directory, ignored)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

constexpr uid_t nobody = 65534; // the unprivileged user and group of Debian

// This process as nobody, as a plain user runs the program; false when it cannot be.
bool become_nobody()
{
    return setgroups(0, nullptr) == 0 && setresgid(nobody, nobody, nobody) == 0 &&
           setresuid(nobody, nobody, nobody) == 0;
}

class Journal : public ::testing::Test {
protected:
    fs::path root;   // everything of one test
    fs::path work;   // the data file's folder
    fs::path state;  // $XDG_STATE_HOME
    fs::path tmp;    // $TMPDIR
    std::string data; // the data file

    void SetUp() override
    {
        root = make_temp_directory("journal");
        ASSERT_FALSE(root.empty());
        work = root / "work";
        state = root / "state";
        tmp = root / "tmp";
        for (const fs::path& folder : {work, tmp}) fs::create_directory(folder);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        data = (work / "data.dat").string();
        write_file(data, file_text(base_lines()));
    }
    void TearDown() override
    {
        unsetenv("XDG_STATE_HOME");
        unsetenv("TMPDIR");
        remove_temp_directory(root);
    }

    std::string journal() const { return data + ".vormix1-journal.txt"; }
    // The kept name of that number (0: none), as a gone run's journal is moved aside.
    std::string kept(int number = 0) const
    {
        return data + ".vormix1-kept" + (number == 0 ? std::string() : "-" + std::to_string(number)) + ".txt";
    }

    // The data file's folder made anew, holding the base file alone.
    void fresh_work()
    {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        fs::create_directory(work);
        write_file(data, file_text(base_lines()));
    }
    fs::path console_file() const { return root / "console"; }

    // A run that types the edits and is killed with SIGKILL while it waits
    // for the next key; as_nobody: nobody's run, its journal nobody's.
    ending killed_while_editing(bool as_nobody = false)
    {
        return in_child(console_file(), [&] {
            if (as_nobody && !become_nobody()) return cannot_start;
            type_edits();
            try {
                run_on(data);
            } catch (const headless_out_of_keys&) {
                kill(getpid(), SIGKILL);
            }
            return 1;
        });
    }

    // A run that gives answer to the question, then leaves with a yes.
    ending answering(uint16_t answer)
    {
        return in_child(console_file(), [&] {
            headless_type({answer});
            headless_type({key_esc});
            headless_type({0x1579}); // y
            try {
                return run_on(data);
            } catch (const headless_out_of_keys&) {
                return 3; // no question, or a second one
            }
        });
    }

    // A run that leaves at once with Esc and yes; 3 when a question came.
    ending leaving_unasked()
    {
        return in_child(console_file(), [&] {
            headless_type({key_esc}); // a question would take it as its no, and the y would not end the run
            headless_type({0x1579});
            try {
                return run_on(data);
            } catch (const headless_out_of_keys&) {
                return 3;
            }
        });
    }

    std::string found_notice() const
    {
        return std::string(" Файл "_cp866) + data + ": прежний сеанс не записал значения; они в файле "_cp866 +
               journal() + "\n\a";
    }
};

// SIGKILL leaves the journal beside the data file holding the stored values;
// the data file is untouched, and no other place was made.
TEST_F(Journal, SigkillLeavesTheStoredValuesInTheJournal)
{
    ending end = killed_while_editing();
    ASSERT_NE(end.wait_status, -1);
    ASSERT_TRUE(WIFSIGNALED(end.wait_status) && WTERMSIG(end.wait_status) == SIGKILL);
    EXPECT_EQ(read_file(data), file_text(base_lines()));
    EXPECT_EQ(value_lines(read_file(journal())), typed_journal_lines(edited_lines()));
    EXPECT_EQ(entries(work), (std::vector<std::string>{"data.dat", "data.dat.vormix1-journal.txt"}));
    EXPECT_FALSE(fs::exists(state)) << "the state folder is made only for a journal that goes there";
}

// The next start says so and asks as the exit box does: each yes key takes
// the values (saved at the end, no journal left); any other key keeps the
// file's values and leaves the old journal aside, named on the console.
TEST_F(Journal, TheNextStartAsksWhetherToTakeTheValues)
{
    const struct {
        const char* what;
        uint16_t key;
        bool taken;
    } cases[] = {
        {"Д", 0x2684, true},        {"д", 0x26A4, true}, {"ы", 0x1FEB, true}, {"D", 0x2044, true},
        {"d", 0x2064, true},        {"Y", 0x1559, true}, {"y", 0x1579, true}, {"n", 0x316E, false},
        {"Ы", 0x1F9B, false},       {"Enter", key_enter, false}, {"Esc", key_esc, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(data, file_text(base_lines()));
        fs::remove(kept());
        ending killed = killed_while_editing();
        ASSERT_TRUE(killed.wait_status != -1 && WIFSIGNALED(killed.wait_status));
        ending end = answering(c.key);
        ASSERT_TRUE(exited_with(end, 0)) << end.console;
        std::string said = end.console;
        ASSERT_EQ(said.rfind(found_notice(), 0), 0u) << said;
        if (c.taken) {
            EXPECT_EQ(read_file(data), file_text(edited_lines()));
            EXPECT_EQ(said, found_notice());
            EXPECT_EQ(entries(work), std::vector<std::string>{"data.dat"}) << "the journals are gone";
        } else {
            EXPECT_EQ(read_file(data), file_text(base_lines()));
            EXPECT_EQ(said, found_notice() + " Значения прежнего сеанса оставлены в файле "_cp866 + kept() + "\n");
            EXPECT_EQ(value_lines(read_file(kept())), typed_journal_lines(edited_lines()));
            EXPECT_EQ(entries(work), (std::vector<std::string>{"data.dat", "data.dat.vormix1-kept.txt"}));
        }
    }
}

// The question's box is the exit box's, with its own two lines.
TEST_F(Journal, TheQuestionsBoxSaysWhatItAsks)
{
    ASSERT_TRUE(WIFSIGNALED(killed_while_editing().wait_status));
    ending end = in_child(console_file(), [&] {
        try {
            run_on(data);
        } catch (const headless_out_of_keys&) {
            bool shown =
                text_at(0, 96, 116, "║  ПРЕЖНИЙ СЕАНС НЕ ЗАПИСАЛ ЗНАЧЕНИЯ; ОНИ ЕСТЬ В ЖУРНАЛЕ   ║"_cp866, 0, 7, 575) &&
                text_at(0, 96, 132, "║   В З Я Т Ь   З Н А Ч Е Н И Я   Ж У Р Н А Л А  ? (Д/Н)   ║"_cp866, 0, 7, 575);
            return shown ? 0 : 1;
        }
        return 2;
    });
    EXPECT_TRUE(exited_with(end, 0)) << "the box's lines were not on the page";
}

// A journal of a run that saved but was killed before the journal went
// holds what the file holds: no question, and it goes.
TEST_F(Journal, AJournalThatHoldsTheFilesValuesGoesUnasked)
{
    write_file(journal(), journal_text(base_lines()));
    ending end = leaving_unasked();
    EXPECT_TRUE(exited_with(end, 0)) << end.console;
    EXPECT_EQ(end.console, "");
    EXPECT_EQ(entries(work), std::vector<std::string>{"data.dat"});
}

// A power cut in the middle of a stored value's write can leave its line half
// new bytes, half old (a device that tears inside a sector: lines of 64 bytes
// cross none). Such a line fails its check: the next start does not offer it,
// takes the file's value in its place and says so, and the journal stays
// aside whatever the answer. A tear that happens to give a whole line is it.
TEST_F(Journal, ATornLineIsNotTakenAsAValue)
{
    ASSERT_EQ(journal_line_size, 64);
    ASSERT_EQ(512 % journal_line_size, 0) << "a line would cross a sector";
    std::vector<std::string> before = base_lines(), after = base_lines();
    before[0] = after[0] = "2.5"; // stored earlier: an intact line
    before[16] = "123.25";
    after[16] = "-7000.0625";
    const std::string old_text = journal_text(before), new_text = journal_text(after);
    const size_t at = 16 * 64; // line 17
    const std::string torn_notice = " Испорчены при сбое строки журнала: 17; вместо них взяты значения из файла\n"_cp866;
    int torn_cases = 0;
    for (bool new_first : {true, false}) {
        for (size_t split : {1, 2, 3, 6, 10, 15, 29, 30, 31, 40, 47, 55, 61, 62, 63}) {
            SCOPED_TRACE((new_first ? "new bytes first, split at " : "old bytes first, split at ") +
                         std::to_string(split));
            std::string torn = old_text;
            if (new_first) torn.replace(at, split, new_text, at, split);
            else torn.replace(at + split, 64 - split, new_text, at + split, 64 - split);
            std::string line = torn.substr(at, 64);
            std::vector<std::string> wanted = before;
            bool is_torn = line != old_text.substr(at, 64) && line != new_text.substr(at, 64);
            wanted[16] = is_torn ? "17" : line == new_text.substr(at, 64) ? after[16] : before[16];
            torn_cases += is_torn;
            write_file(data, file_text(base_lines()));
            write_file(journal(), torn);
            fs::remove(kept());
            ending end = answering(0x1579);
            ASSERT_TRUE(exited_with(end, 0)) << end.console;
            EXPECT_EQ(read_file(data), file_text(wanted));
            if (is_torn) {
                EXPECT_EQ(end.console, found_notice() + torn_notice);
                EXPECT_EQ(read_file(kept()), torn) << "what the torn line held stays to be seen";
            } else {
                EXPECT_EQ(end.console, found_notice());
                EXPECT_EQ(entries(work), std::vector<std::string>{"data.dat"});
            }
        }
    }
    EXPECT_GE(torn_cases, 20);

    // Torn where nothing else differs from the file: nothing to ask, kept and said.
    write_file(data, file_text(base_lines()));
    std::string torn = journal_text(base_lines());
    torn.replace(at, 3, new_text, at, 3);
    write_file(journal(), torn);
    fs::remove(kept());
    ending end = leaving_unasked();
    EXPECT_TRUE(exited_with(end, 0)) << end.console;
    EXPECT_EQ(end.console, std::string(" Файл "_cp866) + data + ": журнал прежнего сеанса сохранён как "_cp866 +
                               kept() + "\n\a" + torn_notice);
    EXPECT_EQ(read_file(kept()), torn);
    EXPECT_EQ(read_file(data), file_text(base_lines()));
}

// A journal of the earlier format (no checks, lines of 28 bytes and CR LF),
// left on a user's machine by a run before, is read as it was.
TEST_F(Journal, AJournalOfTheEarlierFormatIsReadAsBefore)
{
    for (bool take : {true, false}) {
        SCOPED_TRACE(take ? "yes" : "no");
        write_file(data, file_text(base_lines()));
        write_file(journal(), unchecked_journal_text(edited_lines()));
        fs::remove(kept());
        ending end = answering(take ? 0x1579 : 0x316E);
        ASSERT_TRUE(exited_with(end, 0)) << end.console;
        EXPECT_EQ(end.console.rfind(found_notice(), 0), 0u) << end.console;
        EXPECT_EQ(read_file(data), file_text(take ? edited_lines() : base_lines()));
        if (take) EXPECT_EQ(entries(work), std::vector<std::string>{"data.dat"});
        else EXPECT_EQ(read_file(kept()), unchecked_journal_text(edited_lines()));
    }
}

// A disk of 64 KiB holding the data file, $TMPDIR and the state folder fills
// up after the start: the save finds no room for a text a page longer and no
// rescue file could be made, but the journal's room was taken at the start:
// it holds the values and is named.
TEST_F(Journal, AFullSmallDiskWithTmpdirOnItKeepsTheValuesInTheJournal)
{
    fs::path disk = root / "disk";
    fs::create_directory(disk);
    std::string name = (disk / "data.dat").string();
    std::vector<std::string> longer; // over a page: the file needs more room
    for (int k = 0; k < 167; k++) longer.push_back(k >= 120 && k < 150 ? "-32768" : "-2.2250738585072013831e-308");
    ending end = in_child(console_file(), [&] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            return cannot_start;
        fs::create_directory(disk / "tmp");
        setenv("TMPDIR", (disk / "tmp").c_str(), 1);
        setenv("XDG_STATE_HOME", (disk / "state").c_str(), 1);
        write_file(name, file_text(base_lines()));
        load_parameter_set(name.c_str());
        start_journal(name.c_str(), data_file_target());
        int filler = open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        char block[4096] = {};
        while (write(filler, block, sizeof block) > 0) {
        }
        close(filler);
        for (int k = 0; k < 167; k++) {
            begin_parameter_store();
            if (k >= 120 && k < 150) parameter_set.print_parameters[k - 120] = -32768;
            else if (k < 150) column_doubles(k / 60)[k % 60] = -2.2250738585072013831e-308;
            else parameter_set.calculation_conditions[k - 150] = -2.2250738585072013831e-308;
            end_parameter_store();
        }
        int status = save_parameter_set(name.c_str());
        std::string journal_now = read_file(name + ".vormix1-journal.txt");
        if (value_lines(journal_now) != typed_journal_lines(longer)) return 4;
        if (read_file(name) != file_text(base_lines())) return 5;
        return status;
    });
    if (exited_with(end, cannot_start)) GTEST_SKIP() << "cannot mount a tmpfs of our own";
    EXPECT_TRUE(exited_with(end, 255)) << "wait status " << end.wait_status;
    std::string wanted = std::string(" Файл не записан: "_cp866) + name + " (" + std::strerror(ENOSPC) + ")\n" +
                         " Значения сохранены в файле "_cp866 + name + ".vormix1-journal.txt\n\a";
    EXPECT_EQ(end.console, wanted);
}

// Where the data file's folder cannot take the journal, the state folder
// does, then $TMPDIR; a link at the journal's name is never followed.
TEST_F(Journal, ThePlacesAreTriedInTurn)
{
    fs::path target = root / "target";
    write_file(target, "not to be touched");
    const struct {
        const char* what;
        std::function<void()> prepare;
        fs::path folder; // where the journal must be
    } cases[] = {
        {"a directory at the journal's name", [&] { fs::create_directory(journal()); }, state / "vormix1"},
        {"a link at the journal's name", [&] { fs::create_symlink(target, journal()); }, state / "vormix1"},
        {"no state folder can be made either",
         [&] {
             fs::create_directory(journal());
             write_file(state, "a file, no folder");
         },
         tmp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(journal(), ignored);
        fs::remove_all(state, ignored);
        c.prepare();
        ending end = killed_while_editing();
        ASSERT_TRUE(end.wait_status != -1 && WIFSIGNALED(end.wait_status));
        std::vector<std::string> names = entries(c.folder);
        ASSERT_EQ(names.size(), 1u) << c.folder;
        EXPECT_EQ(names[0].rfind("data.dat-", 0), 0u) << names[0];
        EXPECT_EQ(names[0].size(), std::string("data.dat-0123456789abcdef.vormix1-journal.txt").size()) << names[0];
        EXPECT_EQ(value_lines(read_file(c.folder / names[0])), typed_journal_lines(edited_lines()));
        EXPECT_EQ(read_file(target), "not to be touched");
        fs::remove(c.folder / names[0]);
        fs::remove(journal());
    }
}

// No place at all (every file limited to 1000 bytes): said at the start,
// before anything is typed, for 2 s.
TEST_F(Journal, NoPlaceForTheJournalIsSaidAtTheStart)
{
    ending end = in_child(console_file(), [&] {
        rlimit limit = {1000, 1000};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        load_parameter_set(data.c_str());
        start_journal(data.c_str(), data_file_target());
        return headless_waited_milliseconds() == 2000 ? 0 : 1;
    });
    EXPECT_TRUE(exited_with(end, 0)) << "the notice waits 2 s";
    EXPECT_EQ(end.console, std::string(" Файл "_cp866) + data +
                               ": журнал значений негде создать; при сбое набранное может пропасть\n\a"_cp866);
    EXPECT_EQ(entries(work), std::vector<std::string>{"data.dat"});
}

// A run that lives holds its journal: a second run on the file is told, asks
// nothing, and keeps its own journal in the next place.
TEST_F(Journal, ALiveRunsJournalIsTheSecondEditorsWarning)
{
    pid_t first = fork();
    if (first == 0) {
        headless_reset();
        type_edits();
        try {
            run_on(data);
        } catch (const headless_out_of_keys&) {
            pause();
        }
        _exit(1);
    }
    for (int waited = 0; waited < 10000 && value_lines(read_file(journal())) != typed_journal_lines(edited_lines()); waited += 10)
        usleep(10000);
    ASSERT_EQ(value_lines(read_file(journal())), typed_journal_lines(edited_lines()));
    ending second = in_child(console_file(), [&] {
        load_parameter_set(data.c_str());
        start_journal(data.c_str(), data_file_target());
        return journal_found() ? 1 : 0;
    });
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    EXPECT_TRUE(exited_with(second, 0)) << "no question about a live run's journal";
    EXPECT_EQ(second.console, std::string(" Файл "_cp866) + data + " уже редактируется другой программой\n\a"_cp866);
    EXPECT_EQ(value_lines(read_file(journal())), typed_journal_lines(edited_lines())) << "the live run's journal is left alone";
    std::vector<std::string> second_journal = entries(state / "vormix1");
    ASSERT_EQ(second_journal.size(), 1u);
    EXPECT_EQ(read_file(state / "vormix1" / second_journal[0]), std::string(journal_size, '\0'))
        << "its room taken, nothing stored yet";
}

// The journal's name beside a data file: the name and the suffix whole where
// they fit the folder's limit; else the name cut (never inside a UTF-8
// character) with the 64-bit FNV-1a of its absolute name before the suffix.
std::string journal_beside(const fs::path& folder, const std::string& name)
{
    const std::string suffix = ".vormix1-journal.txt";
    long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (static_cast<long>(name.size() + suffix.size()) <= name_max) return name + suffix;
    std::string absolute = (fs::canonical(folder) / name).string();
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char c : absolute) hash = (hash ^ c) * 1099511628211ull;
    char hex[20];
    std::snprintf(hex, sizeof hex, "-%016llx", hash);
    std::string hashed = hex + suffix;
    size_t keep = name_max - hashed.size();
    while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) keep--;
    return name.substr(0, keep) + hashed;
}

// Two data files in one folder whose long names differ only past where the
// journal's name has to cut them: each gets a journal of its own, and a start
// on the second is not offered the values the first run left behind.
TEST_F(Journal, NamesCutShortStillNameJournalsOfTheirOwn)
{
    long name_max = pathconf(work.c_str(), _PC_NAME_MAX);
    ASSERT_GE(name_max, 255);
    const struct {
        const char* what;
        std::string lead; // before the repeats
        std::string unit; // repeated, then the last byte that tells the two apart
        long bytes;       // of the whole name
    } cases[] = {
        {"the journal's name fits exactly", "", "a", name_max - 20},
        {"one byte too long", "", "a", name_max - 19},
        {"the longest name", "", "a", name_max},
        {"two-byte letters", "", "ж", name_max},
        {"two-byte letters, one byte on", "a", "ж", name_max},
        {"three-byte characters", "", "€", name_max},
        {"three-byte characters, two bytes on", "ab", "€", name_max},
        {"four-byte characters", "abc", "😀", name_max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string stem = c.lead;
        while (static_cast<long>(stem.size() + c.unit.size()) < c.bytes) stem += c.unit;
        while (static_cast<long>(stem.size()) < c.bytes - 1) stem += "_";
        std::string first = stem + "1", second = stem + "2";
        ASSERT_EQ(static_cast<long>(first.size()), c.bytes);
        std::error_code ignored;
        fs::remove_all(work, ignored);
        fs::create_directory(work);
        for (const std::string& name : {first, second}) write_file(work / name, file_text(base_lines()));
        std::string first_path = (work / first).string(), second_path = (work / second).string();
        ending left = in_child(console_file(), [&] { // a run that stored a value and is gone
            load_parameter_set(first_path.c_str());
            start_journal(first_path.c_str(), data_file_target());
            parameter_set.initial_data[0] = 2.5;
            return journal_with_values() != nullptr ? 0 : 1;
        });
        ASSERT_TRUE(exited_with(left, 0)) << left.console;
        ending next = in_child(console_file(), [&] {
            load_parameter_set(second_path.c_str());
            start_journal(second_path.c_str(), data_file_target());
            return journal_found() ? 1 : 0;
        });
        EXPECT_TRUE(exited_with(next, 0)) << "the second file was offered the first's values";
        EXPECT_EQ(next.console, "");
        std::vector<std::string> wanted = {first, second, journal_beside(work, first), journal_beside(work, second)};
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(entries(work), wanted);
        std::vector<std::string> lines = base_lines();
        lines[0] = "2.5";
        EXPECT_EQ(value_lines(read_file(work / journal_beside(work, first))), typed_journal_lines(lines));
        EXPECT_FALSE(fs::exists(state)) << "both journals fit beside the files";
    }
}

// An ending signal after the journal's start and before the editing (Ctrl+C
// while the start waits for a display that never answers) ends the run by
// that signal and takes the start back, as a start that fails does: this
// run's journal, which holds nothing, goes, and a journal a gone run left is
// as it was under its name. Once a value is written the journal always stays.
TEST_F(Journal, AnEndingBeforeTheEditingTakesTheStartBack)
{
    const std::string left = journal_text(edited_lines()); // what a gone run left
    std::vector<std::string> stored = base_lines();
    stored[5] = "0.25";
    const struct {
        const char* what;
        int signal_number;
        bool found;    // a gone run's journal is there at the start
        bool store;    // a value is written before the signal
        bool abandon;  // the start is taken back first, as a failed window does
    } cases[] = {
        {"Ctrl+C", SIGINT, false, false, false},
        {"SIGTERM", SIGTERM, false, false, false},
        {"SIGHUP, a journal left", SIGHUP, true, false, false},
        {"SIGUSR1, a journal left", SIGUSR1, true, false, false},
        {"a real-time signal, a journal left", SIGRTMIN + 3, true, false, false},
        {"Ctrl+C after a stored value", SIGINT, false, true, false},
        {"Ctrl+C after a failed start", SIGINT, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(work, ignored);
        fs::create_directory(work);
        write_file(data, file_text(base_lines()));
        if (c.found) write_file(journal(), left);
        ending end = in_child(console_file(), [&] {
            take_back_start_on_ending();
            load_parameter_set(data.c_str());
            start_journal(data.c_str(), data_file_target());
            if (c.store) {
                parameter_set.initial_data[5] = 0.25;
                journal_store();
            }
            if (c.abandon) abandon_journal();
            raise(c.signal_number);
            return 1;
        });
        ASSERT_NE(end.wait_status, -1);
        EXPECT_TRUE(WIFSIGNALED(end.wait_status) && WTERMSIG(end.wait_status) == c.signal_number)
            << "wait status " << end.wait_status;
        EXPECT_EQ(read_file(data), file_text(base_lines()));
        if (c.store) {
            EXPECT_EQ(value_lines(read_file(journal())), typed_journal_lines(stored));
            EXPECT_EQ(entries(work), (std::vector<std::string>{"data.dat", "data.dat.vormix1-journal.txt"}));
        } else if (c.found) {
            EXPECT_EQ(read_file(journal()), left);
            EXPECT_EQ(entries(work), (std::vector<std::string>{"data.dat", "data.dat.vormix1-journal.txt"}));
        } else {
            EXPECT_EQ(entries(work), std::vector<std::string>{"data.dat"});
        }
        EXPECT_FALSE(fs::exists(state));
    }
}

// A data file with a second name is written in place; one cut off in the
// middle of that (the first half of the new text over the old file) is
// repaired at the next start from the journal, which had the values first.
TEST_F(Journal, ATornInPlaceWriteIsRepairedFromTheJournal)
{
    fs::create_hard_link(data, work / "second-name.dat");
    ending end = in_child(console_file(), [&] {
        load_parameter_set(data.c_str());
        start_journal(data.c_str(), data_file_target());
        parameter_set.initial_data[0] = 2.5;
        parameter_set.initial_data[1] = -7000;
        journal_save_under_way(true); // as the save does before it writes over the file
        std::string half = file_text(edited_lines()).substr(0, 200);
        int fd = open(data.c_str(), O_WRONLY);
        if (fd < 0 || write(fd, half.data(), half.size()) != static_cast<ssize_t>(half.size())) return 1;
        kill(getpid(), SIGKILL);
        return 2;
    });
    ASSERT_TRUE(end.wait_status != -1 && WIFSIGNALED(end.wait_status));
    ASSERT_NE(read_file(data), file_text(base_lines()));
    ending repaired = answering(0x1579);
    EXPECT_TRUE(exited_with(repaired, 0)) << repaired.console;
    EXPECT_EQ(read_file(data), file_text(edited_lines()));
    EXPECT_EQ(read_file(work / "second-name.dat"), file_text(edited_lines())) << "still one file of two names";
}

// ---- A found journal, the file it was typed over, the question ------------------------

// The run sequence on name with command line options before it, as the
// program runs a script's command.
int run_command(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    static char program[] = "vormix1";
    argv.push_back(program);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return run(static_cast<int>(argv.size()) - 1, argv.data());
}

class FoundJournal : public Journal {
protected:
    // The tree given to nobody, for the runs that are nobody's.
    void give_to_nobody()
    {
        for (const fs::path& path : {root, work, tmp, fs::path(data)}) ASSERT_EQ(0, chown(path.c_str(), nobody, nobody));
    }

    // A start as nobody (prepare: what the child does before, as root) that answers and leaves with a yes.
    ending answering_as(bool as_nobody, uint16_t answer, const std::function<bool()>& prepare = [] { return true; })
    {
        return in_child(console_file(), [&] {
            if (!prepare() || (as_nobody && !become_nobody())) return cannot_start;
            headless_type({answer});
            headless_type({key_esc});
            headless_type({0x1579});
            try {
                return run_on(data);
            } catch (const headless_out_of_keys&) {
                return 3;
            }
        });
    }

    // The base file and a run killed while editing it: what its journal holds.
    std::string left_by_a_killed_run()
    {
        write_file(data, file_text(base_lines()));
        ending killed = killed_while_editing();
        EXPECT_TRUE(killed.wait_status != -1 && WIFSIGNALED(killed.wait_status));
        return read_file(journal());
    }

    std::string kept_after_no(const std::string& name) const
    {
        return " Значения прежнего сеанса оставлены в файле "_cp866 + name + "\n";
    }
};

// A found journal that cannot be moved aside (its folder takes no new names
// for a plain user; a read-only mount; every kept name taken by names others
// planted) is never this run's journal: it is offered from memory, stays
// byte for byte where it is, named as where the values stay, and this run
// journals in the next place; the next start offers it again. A hundred
// planted names are passed over, not taken as the end of the search.
TEST_F(FoundJournal, AJournalThatCannotBeMovedAsideIsOfferedAndNeverWrittenOver)
{
    const struct {
        const char* what;
        bool as_nobody;                         // both runs are nobody's
        std::function<bool()> after_kill;       // in the next start's child, before it becomes nobody
        int planted;                            // kept names planted before the start
        bool moved;                             // the no finds a kept name free
        bool saves;                             // the unchanged file's save succeeds
    } cases[] = {
        {"a folder of mode 555, a plain user", true,
         [&] { return chmod(work.c_str(), 0555) == 0; }, 0, false, true},
        {"a read-only mount", false,
         [&] {
             return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    mount(work.c_str(), work.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                    mount(nullptr, work.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         0, false, false},
        {"the kept name and -kept-1 to -kept-99 planted", false, [] { return true; }, 100, true, true},
        {"every kept name planted", false, [] { return true; }, 10000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.as_nobody && geteuid() != 0) continue; // only root gives the tree to nobody
        std::error_code ignored;
        chmod(work.c_str(), 0755);
        fs::remove_all(work, ignored);
        fs::remove_all(state, ignored);
        fs::create_directory(work);
        write_file(data, file_text(base_lines()));
        if (c.as_nobody) give_to_nobody();
        ending killed = killed_while_editing(c.as_nobody);
        if (exited_with(killed, cannot_start)) GTEST_SKIP() << "cannot become nobody";
        ASSERT_TRUE(killed.wait_status != -1 && WIFSIGNALED(killed.wait_status));
        const std::string left = read_file(journal());
        ASSERT_EQ(value_lines(left), typed_journal_lines(edited_lines()));
        for (int number = 0; number < c.planted; number++)
            write_file(number == 0 ? kept() : data + ".vormix1-kept-" + std::to_string(number) + ".txt", "planted");
        for (int start = 0; start < 2; start++) {
            SCOPED_TRACE(start == 0 ? "the first start" : "the next start");
            ending end = answering_as(c.as_nobody, 0x316E, c.after_kill);
            if (exited_with(end, cannot_start)) GTEST_SKIP() << "cannot make the case's folder";
            ASSERT_TRUE(exited_with(end, c.saves ? 0 : 255)) << end.wait_status << " " << end.console;
            std::string stays = c.moved ? data + ".vormix1-kept-100.txt" : journal();
            EXPECT_NE(end.console.find(found_notice() + kept_after_no(stays)), std::string::npos) << end.console;
            EXPECT_EQ(read_file(stays), left) << "the found journal is as the killed run left it";
            EXPECT_EQ(read_file(data), file_text(base_lines()));
            if (c.saves)
                EXPECT_EQ(entries(state / "vormix1"), std::vector<std::string>{}) << "this run's journal went with the save";
            else
                EXPECT_EQ(entries(state / "vormix1").size(), 1u) << "this run's journal is in the next place";
            if (c.moved) break; // kept aside: the user's no
        }
        if (c.planted > 0) {
            EXPECT_EQ(read_file(data + ".vormix1-kept-99.txt"), "planted");
        }
        if (c.saves) continue;
        // A yes where the file cannot be written: the values go into this run's journal in the next place.
        fs::remove_all(state);
        ending taken = answering_as(c.as_nobody, 0x1579, c.after_kill);
        ASSERT_TRUE(exited_with(taken, 255)) << taken.wait_status << " " << taken.console;
        std::vector<std::string> own = entries(state / "vormix1");
        ASSERT_EQ(own.size(), 1u);
        std::string own_name = (state / "vormix1" / own[0]).string();
        EXPECT_NE(taken.console.find(" Значения сохранены в файле "_cp866 + own_name), std::string::npos) << taken.console;
        EXPECT_EQ(value_lines(read_file(own_name)), typed_journal_lines(edited_lines()));
        EXPECT_EQ(read_file(journal()), left) << "the found journal stays as it was";
    }
}

// What the journal records of the file it was typed over: the run that
// took it back is told whether the file changed since (a --set, another
// file put under the name) and how many values it takes; it takes only the
// places that run typed, the file's other values stay. The --set itself
// says that the journal is there.
TEST_F(FoundJournal, OnlyTheTypedPlacesAreTakenBackOverAFileChangedSince)
{
    const struct {
        const char* what;
        std::vector<std::string> set;     // a --set between the kill and the start; empty: none
        bool other_file;                  // another file put under the name instead
        int changed;                      // the question's "changed since"
        std::vector<std::string> wanted;  // the file after the yes
    } cases[] = {
        {"nothing changed", {}, false, 0, edited_lines()},
        {"a --set on a place nobody typed", {"--set", "1.3=333"}, false, 1,
         [] { auto l = edited_lines(); l[2] = "333"; return l; }()},
        {"a --set on a typed place", {"--set", "1.1=9"}, false, 1, edited_lines()},
        {"another file under the name", {}, true, 1,
         [] {
             std::vector<std::string> l;
             for (int k = 0; k < 167; k++) l.push_back(std::to_string(k + 1001));
             l[0] = "2.5";
             l[1] = "-7000";
             return l;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(data, file_text(base_lines()));
        ASSERT_TRUE(WIFSIGNALED(killed_while_editing().wait_status));
        std::string said_by_set;
        if (!c.set.empty()) {
            ending set = in_child(console_file(), [&] {
                std::vector<std::string> arguments = c.set;
                arguments.push_back(data);
                return run_command(arguments);
            });
            ASSERT_TRUE(exited_with(set, 0)) << set.console;
            EXPECT_EQ(set.console, std::string(" Файл "_cp866) + data + ": журнал прежнего сеанса остаётся в файле "_cp866 +
                                       journal() + "; при следующем запуске будут предложены только набранные в нём значения\n"_cp866);
        }
        if (c.other_file) {
            std::vector<std::string> other;
            for (int k = 0; k < 167; k++) other.push_back(std::to_string(k + 1001));
            write_file(work / "other.dat", file_text(other));
            fs::rename(work / "other.dat", data);
        }
        fs::remove(data + ".bak");
        std::string told = found_notice();
        if (c.changed == 1)
            told += " Файл изменён после того сеанса: будут взяты только набранные в нём значения (2), остальные останутся из файла\n"_cp866;
        ending asked = in_child(console_file(), [&] {
            try {
                run_on(data);
            } catch (const headless_out_of_keys&) {
                std::string what = c.changed == 1 ? "НАБРАННЫХ ЗНАЧЕНИЙ: 2; ФАЙЛ С ТЕХ ПОР ИЗМЕНЁН"_cp866
                                                  : "НАБРАННЫХ ЗНАЧЕНИЙ: 2; ФАЙЛ НЕ МЕНЯЛСЯ"_cp866;
                std::string line = "║"_cp866 + std::string(58, ' ') + "║"_cp866;
                line.replace(1 + (58 - what.size()) / 2, what.size(), what);
                return text_at(0, 96, 124, line.c_str(), 0, 7, 575) ? 0 : 1;
            }
            return 2;
        });
        EXPECT_TRUE(exited_with(asked, 0)) << "the box does not say how many values and whether the file changed";
        EXPECT_EQ(asked.console, told);
        ending end = answering(0x1579);
        ASSERT_TRUE(exited_with(end, 0)) << end.console;
        EXPECT_EQ(end.console, told);
        EXPECT_EQ(read_file(data), file_text(c.wanted));
        EXPECT_FALSE(fs::exists(journal())) << "the values are in the file: the journal goes";
        EXPECT_FALSE(fs::exists(kept()));
    }
}

// Whatever ends the run while the question is up (SIGKILL; SIGTERM, SIGHUP or
// a lost display, which end it with the rescue), the typed values stay in the
// found journal, untouched, the rescue names that journal, and the next start
// offers the same values again.
TEST_F(FoundJournal, AnEndingDuringTheQuestionLeavesTheValuesToBeOfferedAgain)
{
    for (bool rescued : {false, true}) {
        SCOPED_TRACE(rescued ? "an ending with the rescue" : "SIGKILL");
        fs::remove_all(state);
        const std::string left = left_by_a_killed_run();
        ending ended = in_child(console_file(), [&] {
            try {
                run_on(data);
            } catch (const headless_out_of_keys&) { // the question is up
                if (!rescued) kill(getpid(), SIGKILL);
                freeze_parameter_set(false); // as end_unsaved does, short of its exit
                return rescue_parameter_set(data.c_str(), termination_reason()) & 0xFF;
            }
            return 1;
        });
        if (rescued) {
            ASSERT_TRUE(exited_with(ended, 255)) << ended.console;
            std::string rescue_notice = std::string(" Файл не записан: "_cp866) + data + " (" + termination_reason() +
                                        ")\n Значения сохранены в файле "_cp866 + journal() + "\n\a";
            EXPECT_EQ(ended.console, found_notice() + rescue_notice);
        } else {
            ASSERT_TRUE(ended.wait_status != -1 && WIFSIGNALED(ended.wait_status));
        }
        EXPECT_EQ(read_file(journal()), left);
        EXPECT_EQ(entries(work), (std::vector<std::string>{"data.dat", "data.dat.vormix1-journal.txt"}));
        EXPECT_FALSE(fs::exists(state)) << "no journal of the run that ended was made";
        ending end = answering(0x1579);
        ASSERT_TRUE(exited_with(end, 0)) << end.console;
        EXPECT_EQ(end.console, found_notice());
        EXPECT_EQ(read_file(data), file_text(edited_lines()));
    }
}

// Where no place takes this run's journal, a yes takes the values into the
// editor and the found journal stays under its name until the save has put
// them in the file: a SIGKILL before that finds them offered again.
TEST_F(FoundJournal, WithoutAJournalTheFoundOneStaysUntilTheSave)
{
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "killed before the save");
        const std::string left = left_by_a_killed_run();
        ending end = in_child(console_file(), [&] {
            rlimit limit = {1000, 1000}; // no journal's room fits
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
            load_parameter_set(data.c_str());
            start_journal(data.c_str(), data_file_target());
            if (!journal_found()) return 2;
            take_found_journal();
            if (read_file(journal()) != left) return 3;
            if (!save) kill(getpid(), SIGKILL);
            return save_parameter_set(data.c_str()) & 0xFF;
        });
        if (save) {
            ASSERT_TRUE(exited_with(end, 0)) << end.wait_status << end.console;
            EXPECT_EQ(read_file(data), file_text(edited_lines()));
            EXPECT_EQ(entries(work), std::vector<std::string>{"data.dat"}) << "the found journal went with the save";
        } else {
            ASSERT_TRUE(end.wait_status != -1 && WIFSIGNALED(end.wait_status)) << end.wait_status;
            EXPECT_EQ(read_file(journal()), left);
            ending next = answering(0x1579);
            ASSERT_TRUE(exited_with(next, 0)) << next.console;
            EXPECT_EQ(read_file(data), file_text(edited_lines()));
        }
    }
}

// A journal of this format is still a data file of the typed values (the
// rescue names it as where they are): its 167 numbers and nothing but blanks
// and tabs after them; its record is told apart from a torn one.
TEST_F(FoundJournal, TheJournalLoadsAsADataFileOfTheValues)
{
    ASSERT_TRUE(WIFSIGNALED(killed_while_editing().wait_status));
    std::string text = read_file(journal());
    ASSERT_EQ(text.size(), static_cast<size_t>(journal_size));
    EXPECT_EQ(text.find_first_not_of(" \t\r\n", journal_lines_size), std::string::npos);
    ending loaded = in_child(console_file(), [&] {
        load_parameter_set(journal().c_str());
        parameter_values values = parameter_set;
        load_parameter_set(data.c_str());
        parameter_set.initial_data[0] = 2.5;
        parameter_set.initial_data[1] = -7000;
        bool same = std::memcmp(&values, &parameter_set, sizeof values) == 0;
        return last_load.numbers == 167 && !last_load.extra_text && same ? 0 : 1;
    });
    EXPECT_TRUE(exited_with(loaded, 0)) << loaded.console;
    EXPECT_EQ(loaded.console, "") << "no notice of extra text or of a file read in part";

    // The record torn (a bit of its hash flipped): the file's change is not known, the typed places still are.
    std::string torn = text;
    torn[journal_lines_size + 400] = torn[journal_lines_size + 400] == ' ' ? '\t' : ' ';
    write_file(journal(), torn);
    ending asked = in_child(console_file(), [&] {
        load_parameter_set(data.c_str());
        start_journal(data.c_str(), data_file_target());
        return journal_found() && found_journal_changes() == 2 && found_journal_file_changed() == -1 ? 0 : 1;
    });
    EXPECT_TRUE(exited_with(asked, 0));
}

// A journal whose room was taken but that no value reached holds nothing
// typed: it goes, whether its run gave the start back or saved; one left by a
// killed run goes at the next start, asked and said nothing, also where that
// start's own journal is made in another place.
TEST_F(Journal, AReservedJournalNoValueReachedIsRemoved)
{
    const struct {
        const char* what;
        int ending;      // 0 the start given back, 1 the run's end after a save, 2 SIGKILL
        bool elsewhere;  // the killed run's journal went to the state folder
    } cases[] = {
        {"the start given back", 0, false},
        {"the end after a save", 1, false},
        {"killed, then the next start", 2, false},
        {"killed with its journal in the state folder, then the next start", 2, true},
    };
    // This run's journals, beside the file or in the state folder.
    auto journals = [&] {
        std::vector<std::string> names;
        for (const fs::path& folder : {work, state / "vormix1"})
            for (const std::string& name : entries(folder))
                if (fs::is_regular_file(folder / name) && name.find(".vormix1-") != std::string::npos)
                    names.push_back((folder / name).string());
        return names;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(state, ignored);
        fresh_work();
        if (c.elsewhere) fs::create_directory(journal()); // the name beside the file is taken
        ending end = in_child(console_file(), [&] {
            load_parameter_set(data.c_str());
            start_journal(data.c_str(), data_file_target());
            if (journals().size() != 1) return 1; // no room was taken
            if (c.ending == 0) abandon_journal();
            if (c.ending == 1) remove_journal();
            if (c.ending == 2) kill(getpid(), SIGKILL);
            return 0;
        });
        ASSERT_NE(end.wait_status, -1);
        if (c.ending == 2) {
            ASSERT_TRUE(WIFSIGNALED(end.wait_status));
            std::vector<std::string> left = journals();
            ASSERT_EQ(left.size(), 1u);
            ASSERT_EQ(read_file(left[0]), std::string(journal_size, '\0')) << "the room taken, all zeros";
            fs::remove(journal(), ignored); // the next start's journal goes beside the file
            end = in_child(console_file(), [&] {
                load_parameter_set(data.c_str());
                start_journal(data.c_str(), data_file_target());
                bool asked = journal_found();
                abandon_journal();
                return asked ? 1 : 0;
            });
            EXPECT_EQ(end.console, "");
        }
        EXPECT_TRUE(exited_with(end, 0)) << end.console;
        EXPECT_EQ(journals(), std::vector<std::string>{});
        EXPECT_EQ(entries(work), std::vector<std::string>{"data.dat"});
        EXPECT_EQ(read_file(data), file_text(base_lines()));
    }
}

// In a shared sticky folder another user may plant the journal's name as a
// second name (a hard link) of a file of this user's, where the kernel's
// fs.protected_hardlinks is off, and the kept names besides. That file is
// never written through: this run's journal, holding the typed values, is
// another file. (The sysctl is the whole machine's, so root plants the link
// here, as that user could.)
TEST_F(Journal, AHardLinkedJournalNameIsNeverWrittenThrough)
{
    const struct {
        const char* what;
        int planted; // kept names taken before the start
    } cases[] = {
        {"the kept names free", 0},
        {"the kept name and -kept-1 to -kept-99 taken", 100},
        {"every kept name taken: the planted name stays", 10000},
    };
    std::vector<std::string> lines = base_lines();
    lines[0] = "2.5";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(state, ignored);
        fresh_work();
        fs::permissions(work, fs::perms(01777));
        fs::path mine = root / "mine.txt"; // this user's own file, elsewhere
        const std::string mine_text = "this user's own file, not a journal\n";
        write_file(mine, mine_text);
        fs::create_hard_link(mine, journal());
        for (int number = 0; number < c.planted; number++) write_file(kept(number), "x");
        fs::path own_name = root / "own";
        ending end = in_child(console_file(), [&] {
            load_parameter_set(data.c_str());
            start_journal(data.c_str(), data_file_target());
            if (journal_found()) keep_found_journal();
            parameter_set.initial_data[0] = 2.5;
            const char* own = journal_with_values();
            if (own == nullptr) return 2;
            write_file(own_name, own);
            struct stat journal_status, mine_status;
            if (stat(own, &journal_status) != 0 || stat(mine.c_str(), &mine_status) != 0) return 3;
            return journal_status.st_ino == mine_status.st_ino ? 1 : 0;
        });
        EXPECT_TRUE(exited_with(end, 0)) << "1: this run's journal is the planted file; 2: it has none; "
                                         << end.wait_status << end.console;
        EXPECT_EQ(read_file(mine), mine_text);
        struct stat status;
        ASSERT_EQ(0, stat(mine.c_str(), &status));
        EXPECT_EQ(status.st_size, static_cast<off_t>(mine_text.size()));
        EXPECT_EQ(value_lines(read_file(read_file(own_name))), typed_journal_lines(lines));
        fs::remove(mine);
    }
}

} // namespace
