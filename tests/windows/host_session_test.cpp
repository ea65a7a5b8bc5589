// The Windows console, endings and command line (under Wine): text to a pipe
// as its UTF-8 bytes, given up on after a bounded wait in an ending when
// nobody reads it, no console key without a console, Ctrl+C and a crash
// while editing, Ctrl+C before it and during the save, each in a child, and
// the wide command line as UTF-8 arguments, read in a child started with Cyrillic.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/arguments.h"
#include "host/journal_file.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "host/windows/terminal.h"

namespace {

const wchar_t mark_variable[] = L"VORMIX1_ENDING_MARK";   // the file an ending child marks
const wchar_t ending_variable[] = L"VORMIX1_ENDING_CHILD"; // what the ending child does

// What an ending child's rescue was called for, into the mark file.
void mark(const char* what, const char* reason)
{
    wchar_t target[MAX_PATH];
    if (GetEnvironmentVariableW(mark_variable, target, MAX_PATH) == 0) return;
    std::string text = std::string(what) + ": " + reason;
    HANDLE file = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

// The run's rescue, which the endings call; it says at what precision the
// x87 computes in its thread (the console handler's starts at 53 bits).
[[noreturn]] void end_unsaved(const char* reason)
{
    unsigned short control;
    asm volatile("fnstcw %0" : "=m"(control));
    std::string text = std::string(reason) + ((control & 0x300) == 0x300 ? ", x87 at 64 bits" : ", x87 below 64 bits");
    mark("end_unsaved", text.c_str());
    std::_Exit(255);
}

void rescue_after_crash(const char* reason)
{
    mark("rescue_after_crash", reason);
}

namespace {

// An ending child, on a console of its own: the editing guarded, then Ctrl+C,
// or a crash, or the window closed for the save and then Ctrl+C; its status
// is the rescue's, the crash's or, for the save, its own (7).
const bool ending_child_done = [] {
    wchar_t what[16];
    if (GetEnvironmentVariableW(ending_variable, what, 16) == 0) return false;
    std::wstring mode = what;
    FreeConsole(); // Wine's console of a program without a terminal takes no events
    AllocConsole();
    if (mode == L"start" || mode == L"start_written") { // the journal's start, then Ctrl+C before the editing
        wchar_t base[MAX_PATH];
        GetEnvironmentVariableW(mark_variable, base, MAX_PATH);
        char utf8[MAX_PATH * 3];
        WideCharToMultiByte(CP_UTF8, 0, base, -1, utf8, sizeof utf8, nullptr, nullptr);
        std::string own = std::string(utf8) + ".own", found = std::string(utf8) + ".found";
        std::ofstream(found, std::ios::binary) << "a gone run's values";
        if (open_journal(journal_own, found.c_str(), true) != EEXIST) ExitProcess(6); // never over a file there
        if (open_journal(journal_own, own.c_str(), true) != 0) ExitProcess(5);
        arm_journal_undo(own.c_str());
        if (mode == L"start_written") disarm_journal_undo();
        take_back_start_on_ending();
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(30000);
        ExitProcess(7);
    }
    start_guarding_edits();
    if (mode == L"save") stop_guarding_edits();
    if (mode == L"crash") *static_cast<volatile int*>(nullptr) = 1;
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    Sleep(mode == L"save" ? 1000 : 30000);
    ExitProcess(7);
}();

const wchar_t child_variable[] = L"VORMIX1_ARGUMENTS_TO"; // where the child writes its arguments

// The child: its arguments, one a line, into the file the variable names,
// before the test framework looks at them.
const bool child_done = [] {
    wchar_t target[MAX_PATH];
    if (GetEnvironmentVariableW(child_variable, target, MAX_PATH) == 0) return false;
    int argc = 0;
    char** argv = nullptr;
    host_arguments(&argc, &argv);
    std::string lines;
    for (int k = 1; k < argc; k++) lines += std::string(argv[k]) + "\n";
    HANDLE file = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    CloseHandle(file);
    ExitProcess(argv[argc] == nullptr ? 0 : 1);
}();

const wchar_t code_page_variable[] = L"VORMIX1_CODE_PAGE_CHILD"; // the console's code page, or none

// The child: the console it shares put in that output code page (none: it
// was started without one), standard output a pipe; what terminal_write sent
// through it, in two writes that cut a character, into the mark file.
const bool code_page_child_done = [] {
    wchar_t page[16];
    if (GetEnvironmentVariableW(code_page_variable, page, 16) == 0) return false;
    if (std::wstring(page) != L"none" && !SetConsoleOutputCP(std::wcstoul(page, nullptr, 10))) ExitProcess(3);
    HANDLE reader, writer;
    if (!CreatePipe(&reader, &writer, nullptr, 1 << 16)) ExitProcess(4);
    SetStdHandle(STD_OUTPUT_HANDLE, writer);
    std::string text = " Ёлка: данные.dat €\n";
    terminal_write(text.data(), 4);
    terminal_write(text.data() + 4, static_cast<int>(text.size()) - 4);
    CloseHandle(writer);
    std::string bytes;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    mark("pipe", bytes.c_str());
    ExitProcess(0);
}();

// This program again with command (its arguments after the program's name)
// and the variable set to value; its status, or 99 when it did not end.
DWORD run_child(const std::wstring& arguments, const wchar_t* variable, const std::wstring& value, DWORD flags = 0)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + arguments;
    SetEnvironmentVariableW(variable, value.c_str());
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child = {};
    BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &start, &child);
    SetEnvironmentVariableW(variable, nullptr);
    if (!started) return 98;
    DWORD status = 99;
    if (WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return status;
}

std::wstring temp_name(const wchar_t* what)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"vormix1-" + what + L"-" + std::to_wstring(GetCurrentProcessId());
}

std::string read_all(HANDLE file)
{
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

std::string take_file(const std::wstring& name)
{
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes = read_all(file);
    CloseHandle(file);
    DeleteFileW(name.c_str());
    return bytes;
}

TEST(HostArguments, WideCommandLineArrivesAsUtf8)
{
    std::wstring output = temp_name(L"arguments");
    EXPECT_EQ(0u, run_child(L"\"данные  стали.dat\" Ёлка\\ \"a\\\"b\" ж€𝄞", child_variable, output));
    EXPECT_EQ("данные  стали.dat\nЁлка\\\na\"b\nж€𝄞\n", take_file(output));
}

TEST(HostEndings, CtrlCAndACrashWhileEditingRescueAndCtrlCDuringTheSaveWaits)
{
    struct {
        const wchar_t* mode;
        DWORD status;
        const char* mark;
    } cases[] = {
        {L"ctrl_c", 255, "end_unsaved: Ctrl+C, x87 at 64 bits"},
        {L"crash", DWORD(EXCEPTION_ACCESS_VIOLATION), "rescue_after_crash: Access violation"},
        {L"save", 7, "<missing>"},
    };
    std::wstring mark_file = temp_name(L"ending");
    SetEnvironmentVariableW(mark_variable, mark_file.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode, c.mode + std::wcslen(c.mode)));
        EXPECT_EQ(c.status, run_child(L"", ending_variable, c.mode));
        EXPECT_EQ(c.mark, take_file(mark_file));
    }
    SetEnvironmentVariableW(mark_variable, nullptr);
}

// Ctrl+C after the journal's start and before the editing ends the run as
// Ctrl+C does, having taken the start back: this run's journal (open, as it
// is) goes, a found one stays as it was (this run's journal is never made
// over it); once a value is written, nothing is taken back.
TEST(HostEndings, CtrlCBeforeTheEditingTakesTheJournalsStartBack)
{
    std::wstring base = temp_name(L"start");
    SetEnvironmentVariableW(mark_variable, base.c_str());
    for (bool written : {false, true}) {
        SCOPED_TRACE(written ? "a value written" : "nothing written");
        DWORD status = run_child(L"", ending_variable, written ? L"start_written" : L"start");
        // The system's own end of Ctrl+C; Wine's ends the process with 0.
        EXPECT_TRUE(status == DWORD(STATUS_CONTROL_C_EXIT) || status == 0) << status;
        EXPECT_EQ(written ? "" : "<missing>", take_file(base + L".own"));
        EXPECT_EQ("a gone run's values", take_file(base + L".found"));
    }
    SetEnvironmentVariableW(mark_variable, nullptr);
}

// A journal a gone run left with the read-only attribute (or on a medium that
// takes no writes) is still opened to be read, and locked; this run's own is
// never made over a file at its name.
TEST(HostJournal, AReadOnlyJournalIsReadAndNoneIsMadeOverAFile)
{
    std::wstring name = temp_name(L"read-only-journal");
    char utf8[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    std::ofstream(utf8, std::ios::binary) << "a gone run's values";
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(EEXIST, open_journal(journal_own, utf8, true));
    ASSERT_EQ(0, open_journal(journal_left, utf8, false));
    char bytes[64] = {};
    EXPECT_EQ(19, read_journal(journal_left, bytes, sizeof bytes));
    EXPECT_EQ(std::string("a gone run's values"), std::string(bytes));
    close_journal(journal_left);
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(name.c_str());
}

// Standard output a pipe: the bytes as they are, a character cut between two
// writes included.
TEST(HostTerminal, PipeGetsTheUtf8Bytes)
{
    HANDLE reader, writer;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 1 << 16));
    HANDLE before = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, writer);
    std::string text = " Файл не записан: данные.dat (Access denied)\n\a";
    terminal_write(text.data(), 10);
    terminal_write(text.data() + 10, static_cast<int>(text.size()) - 10);
    SetStdHandle(STD_OUTPUT_HANDLE, before);
    CloseHandle(writer);
    EXPECT_EQ(text, read_all(reader));
    CloseHandle(reader);
}

// What goes to a pipe or file: the chosen encoding first; else a pipe's
// reader decodes with the console's output code page (PowerShell 5.1 reads a
// program's pipe so), and a file or a run without a console gets UTF-8.
TEST(HostTerminal, OutputCodePageFollowsTheConsoleForAPipeUnlessChosen)
{
    struct Case {
        const wchar_t* choice;
        bool pipe;
        unsigned console, page;
    } cases[] = {
        {nullptr, true, 866, 866},     {nullptr, true, 65001, 65001}, {nullptr, true, 0, 65001},
        {nullptr, false, 866, 65001},  {L"utf-8", true, 866, 65001},  {L"UTF-8", true, 866, 65001},
        {L"oem", false, 0, 850},       {L"ansi", true, 866, 1251},    {L"koi8", true, 866, 866},
        {L"", false, 866, 65001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.page, output_code_page(c.choice, c.pipe, c.console, 850, 1251))
            << (c.choice ? c.choice : L"(none)") << (c.pipe ? L" pipe " : L" file ") << c.console;
}

// The bytes a pipe gets from a child with a console in 866 and in 65001, and
// without a console; VORMIX1_ENCODING=utf-8 over 866. Wine gives a console
// only to a program started on a terminal: ctest runs this one again on one
// (host_terminal_code_pages).
TEST(HostTerminal, PipeGetsTheConsolesCodePage)
{
    UINT before = GetConsoleOutputCP();
    if (before == 0 && GetEnvironmentVariableW(L"VORMIX1_ON_TERMINAL", nullptr, 0) > 0) FAIL() << "no console on a terminal";
    if (before == 0) GTEST_SKIP() << "no console: run on a terminal by host_terminal_code_pages";
    struct Case {
        const wchar_t* page;
        const wchar_t* choice;
        std::string bytes;
    } cases[] = {
        {L"866", nullptr, " \xF0\xAB\xAA\xA0: \xA4\xA0\xAD\xAD\xEB\xA5.dat ?\n"},
        {L"65001", nullptr, " Ёлка: данные.dat €\n"},
        {L"none", nullptr, " Ёлка: данные.dat €\n"},
        {L"866", L"utf-8", " Ёлка: данные.dat €\n"},
    };
    for (const Case& c : cases) {
        std::wstring output = temp_name(L"code-page");
        SetEnvironmentVariableW(mark_variable, output.c_str());
        SetEnvironmentVariableW(L"VORMIX1_ENCODING", c.choice);
        DWORD flags = std::wstring(c.page) == L"none" ? DETACHED_PROCESS : 0;
        EXPECT_EQ(0u, run_child(L"", code_page_variable, c.page, flags)) << c.page;
        SetConsoleOutputCP(before);
        SetEnvironmentVariableW(L"VORMIX1_ENCODING", nullptr);
        SetEnvironmentVariableW(mark_variable, nullptr);
        EXPECT_EQ("pipe: " + c.bytes, take_file(output)) << c.page << (c.choice ? L" utf-8" : L"");
    }
}

TEST(HostTerminal, PipeAsInputGivesNoKey)
{
    HANDLE before = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE reader, writer;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    DWORD written = 0;
    WriteFile(writer, "y", 1, &written, nullptr);
    SetStdHandle(STD_INPUT_HANDLE, reader);
    char bytes[9] = "unread";
    EXPECT_EQ(0, terminal_read_key(bytes, sizeof bytes)) << "a pipe is no keyboard";
    SetStdHandle(STD_INPUT_HANDLE, before);
    CloseHandle(reader);
    CloseHandle(writer);
}

} // namespace

// A pipe nobody reads holds a write for ever, as a console does while the
// user selects text in it: from an ending on, the writes are given up after
// a bounded wait instead, and later ones fail at once.
TEST(HostTerminal, APipeNobodyReadsHoldsUpNoEnding)
{
    HANDLE reader, writer;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 4096));
    HANDLE before = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, writer);
    terminal_writes_bounded(true);
    const std::string text(1 << 20, 'x');
    bool all = terminal_write(text.data(), static_cast<int>(text.size()));
    bool later = terminal_write("y", 1);
    terminal_writes_bounded(false);
    SetStdHandle(STD_OUTPUT_HANDLE, before);
    CloseHandle(reader);                      // the write given up on fails now
    CloseHandle(writer);
    EXPECT_FALSE(all);
    EXPECT_FALSE(later);
}
