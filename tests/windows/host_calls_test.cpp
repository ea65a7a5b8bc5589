// The host's promises on Windows where the system's calls show them (under
// Wine): the journal held without write sharing, a second holder told as
// another editor, each journal write flushed after its bytes by a thread
// beside the editing (a settle and the cut by the caller), journal names
// cut on a whole UTF-8 character, the save's replace written through. This
// program's own import slots of WriteFile, FlushFileBuffers and MoveFileExW
// stand before kernel32's and note each call while a case records.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "data/journal.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "host/file.h"
#include "host/journal_file.h"
#include "host/windows/wide.h"
#include "machine/headless/headless.h"
#include "support/wide_text.h"

namespace {

struct call {
    std::string what; // the call's name ("flush beside": a flush of another thread)
    HANDLE file;      // its handle (none for a move)
    std::wstring to;  // a move's new name
    DWORD flags;      // a move's flags
};

SRWLOCK noting = SRWLOCK_INIT;      // the flusher's thread notes its calls too: calls and the holding below
std::atomic<bool> recording;        // calls are noted
thread_local bool in_note;          // this thread is noting: the vector's allocations call nothing noted, but be sure
std::vector<call> calls;            // those noted, in order
const DWORD test_thread = GetCurrentThreadId(); // the one that calls the program
CONDITION_VARIABLE flush_release = CONDITION_VARIABLE_INIT; // a held flush beside may go on
bool flushes_held;                  // a flush beside waits until the test lets it go
bool flush_gave_up;                 // a held flush waited longer than any test would: the caller waited for it

void* kernel32(const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}

void note(const call& c)
{
    if (!recording || in_note) return;
    in_note = true;
    AcquireSRWLockExclusive(&noting);
    calls.push_back(c);
    ReleaseSRWLockExclusive(&noting);
    in_note = false;
}

// A flush beside, while they are held, waits for the test to let it go; one
// that waits a minute means the test's call never returned without it.
void wait_while_flushes_held()
{
    AcquireSRWLockExclusive(&noting);
    while (flushes_held && !flush_gave_up)
        if (!SleepConditionVariableSRW(&flush_release, &noting, 60000, 0)) flush_gave_up = true;
    ReleaseSRWLockExclusive(&noting);
}

void hold_flushes(bool hold_them)
{
    AcquireSRWLockExclusive(&noting);
    flushes_held = hold_them;
    ReleaseSRWLockExclusive(&noting);
}

void let_flushes_go()
{
    AcquireSRWLockExclusive(&noting);
    flushes_held = false;
    ReleaseSRWLockExclusive(&noting);
    WakeAllConditionVariable(&flush_release);
}

BOOL WINAPI noted_write(HANDLE file, LPCVOID bytes, DWORD length, LPDWORD written, LPOVERLAPPED place)
{
    note({"write", file, L"", 0});
    static auto real = reinterpret_cast<decltype(&WriteFile)>(kernel32("WriteFile"));
    return real(file, bytes, length, written, place);
}

BOOL WINAPI noted_flush(HANDLE file)
{
    bool beside = GetCurrentThreadId() != test_thread;
    note({beside ? "flush beside" : "flush", file, L"", 0});
    if (beside) wait_while_flushes_held();
    static auto real = reinterpret_cast<decltype(&FlushFileBuffers)>(kernel32("FlushFileBuffers"));
    return real(file);
}

BOOL WINAPI noted_move(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    note({"move", INVALID_HANDLE_VALUE, to != nullptr ? to : L"", flags});
    static auto real = reinterpret_cast<decltype(&MoveFileExW)>(kernel32("MoveFileExW"));
    return real(from, to, flags);
}

} // namespace

// The slots the host's calls go through (they are declared dllimport); with
// them here the linker takes no import library's.
extern "C" {
decltype(&WriteFile) __imp_WriteFile = noted_write;
decltype(&FlushFileBuffers) __imp_FlushFileBuffers = noted_flush;
decltype(&MoveFileExW) __imp_MoveFileExW = noted_move;
}

namespace {

std::string listed()
{
    AcquireSRWLockExclusive(&noting);
    std::string text;
    for (const call& c : calls) text += c.what + " " + utf8(c.to) + "\n";
    ReleaseSRWLockExclusive(&noting);
    return text;
}

// The index of the first call of what after from, or -1.
int find_call(const std::string& what, int from)
{
    AcquireSRWLockExclusive(&noting);
    int found = -1;
    for (int k = from + 1; k < static_cast<int>(calls.size()) && found < 0; k++)
        if (calls[k].what == what) found = k;
    ReleaseSRWLockExclusive(&noting);
    return found;
}

int last_call(const std::string& what)
{
    AcquireSRWLockExclusive(&noting);
    int found = -1;
    for (int k = 0; k < static_cast<int>(calls.size()); k++)
        if (calls[k].what == what) found = k;
    ReleaseSRWLockExclusive(&noting);
    return found;
}

void forget_calls()
{
    AcquireSRWLockExclusive(&noting);
    calls.clear();
    ReleaseSRWLockExclusive(&noting);
}

class HostCalls : public ::testing::Test {
protected:
    std::string directory; // a directory of this test's own in %TEMP%, ending in a backslash
    std::string journal;   // a journal's name in it

    void SetUp() override
    {
        static int count;
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        directory = utf8(temp) + "vormix1-calls-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count) + "\\";
        ASSERT_TRUE(CreateDirectoryW(wide(directory).c_str(), nullptr));
        journal = directory + "a.dat.vormix1-journal.txt";
        forget_calls();
    }

    void TearDown() override
    {
        recording = false;
        let_flushes_go();
        close_journal(journal_own);
        close_journal(journal_left);
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((wide(directory) + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do DeleteFileW((wide(directory) + found.cFileName).c_str());
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(wide(directory).c_str());
    }

    HANDLE open_as_another(DWORD access, DWORD share)
    {
        return CreateFileW(wide(journal).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    }
};

// ---- The journal ---------------------------------------------------------------------

// While a run holds its journal, no other program may open it to write (a
// second editor, or anything else that would write over the values); it may
// be read, as the rescue and the user do.
TEST_F(HostCalls, AHeldJournalIsOpenToNoOtherWriter)
{
    ASSERT_EQ(0, open_journal(journal_own, journal.c_str(), true));
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE writer = open_as_another(GENERIC_WRITE, all);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    HANDLE reader = open_as_another(GENERIC_READ, all);
    EXPECT_NE(INVALID_HANDLE_VALUE, reader) << "a held journal can still be read";
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
}

// A journal another run holds is that run's: EWOULDBLOCK, which the start
// tells as another editor of the file, whether the system refused the open
// (its share mode) or, where a file server ignores share modes, the lock.
TEST_F(HostCalls, AJournalHeldElsewhereIsAnotherEditors)
{
    ASSERT_EQ(0, open_journal(journal_own, journal.c_str(), true));
    EXPECT_EQ(EWOULDBLOCK, open_journal(journal_left, journal.c_str(), false)) << "refused by the share mode";
    close_journal(journal_own);
    // A holder whose share mode lets the journal's open through, holding the lock.
    HANDLE holder = open_as_another(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    OVERLAPPED whole = {};
    ASSERT_TRUE(LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
    EXPECT_EQ(EWOULDBLOCK, open_journal(journal_left, journal.c_str(), false)) << "refused by the lock";
    UnlockFileEx(holder, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(holder);
    EXPECT_EQ(0, open_journal(journal_left, journal.c_str(), false)) << "free once the holder is gone";
}

// Each write of the journal (a stored value's lines, the room taken) is in
// the system's hands before the call returns, and is flushed to the device
// after its bytes by another thread, while the call has returned; a settle
// and the cut are flushed by the caller before it returns.
TEST_F(HostCalls, EachJournalWriteIsFlushedAfterItsBytesBeside)
{
    enum { write_it, cut_it, settle_it };
    std::string bytes(journal_lines_size, 'x');
    const struct {
        const char* what;
        int call;
        long offset;
        long length;
    } cases[] = {
        {"the room taken", write_it, 0, journal_lines_size},
        {"one line", write_it, 128, 64},
        {"the cut to its length", cut_it, 0, journal_lines_size},
        {"a line settled", settle_it, 128, 64},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = directory + std::to_string(n++) + ".dat.vormix1-journal.txt";
        ASSERT_EQ(0, open_journal(journal_own, name.c_str(), true));
        forget_calls();
        hold_flushes(c.call == write_it); // a settle waits for the flush beside
        recording = true;
        int error = c.call == cut_it ? cut_journal(journal_own, c.length)
                                     : write_journal(journal_own, c.offset, bytes.data(), c.length);
        if (c.call == settle_it && error == 0) error = settle_journal(journal_own);
        int last_write = last_call("write");
        int flushed_by_caller = find_call("flush", last_write);
        int flushed_beside = find_call("flush beside", last_write);
        let_flushes_go();
        close_journal(journal_own);
        recording = false;
        ASSERT_EQ(0, error);
        if (c.call != cut_it) {
            EXPECT_NE(-1, last_write) << listed();
        }
        if (c.call == write_it) {
            EXPECT_EQ(-1, flushed_by_caller) << "the write waited for the device:\n" << listed();
            EXPECT_NE(-1, find_call("flush beside", last_write)) << "never flushed after its bytes:\n" << listed();
        } else {
            EXPECT_TRUE(flushed_by_caller != -1 || flushed_beside != -1) << "not on the device when the call returned:\n"
                                                                         << listed();
        }
    }
    EXPECT_FALSE(flush_gave_up) << "a write waited for the flush beside";
}

// A journal's name beside a long data file name is cut to fit a component,
// never inside a UTF-8 character, whatever the characters' lengths.
TEST_F(HostCalls, JournalNamesAreCutOnAWholeCharacter)
{
    const char suffix[] = "-0123456789abcdef.vormix1-journal.txt";
    const struct {
        const char* what;
        std::string lead; // before the repeats
        std::string unit;
    } cases[] = {
        {"two-byte letters", "", "ж"},
        {"two-byte letters, one byte on", "a", "ж"},
        {"three-byte characters", "", "€"},
        {"three-byte characters, one byte on", "a", "€"},
        {"three-byte characters, two bytes on", "ab", "€"},
        {"four-byte characters, one byte on", "a", "😀"},
        {"four-byte characters, two bytes on", "ab", "😀"},
        {"four-byte characters, three bytes on", "abc", "😀"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string base = c.lead;
        while (base.size() < 400) base += c.unit;
        std::string path = "C:\\data\\" + base + ".dat";
        char name[journal_name_size];
        ASSERT_TRUE(journal_place(1, path.c_str(), suffix, name, sizeof name, false));
        std::string whole = name;
        ASSERT_GT(whole.size(), std::strlen(suffix));
        ASSERT_EQ(suffix, whole.substr(whole.size() - std::strlen(suffix)));
        std::string kept = whole.substr(whole.rfind('\\') + 1);
        kept.resize(kept.size() - std::strlen(suffix));
        EXPECT_LE(kept.size() + std::strlen(suffix), 255u) << "longer than a component";
        EXPECT_EQ(0u, base.rfind(kept, 0)) << "not the start of the name";
        int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, kept.data(), static_cast<int>(kept.size()), nullptr, 0);
        EXPECT_GT(units, 0) << "cut inside a character";
        EXPECT_EQ(0u, (kept.size() - c.lead.size()) % c.unit.size()) << "cut inside a character";
    }
}

// ---- The save --------------------------------------------------------------------------

// The new file takes the data file's name with a write-through move: the
// replace is on the disk when the save says it is done.
TEST_F(HostCalls, TheSavesReplaceIsWrittenThrough)
{
    std::string data = directory + "data.dat";
    std::string text;
    for (int k = 0; k < 167; k++) text += std::to_string(k + 1) + "\r\n";
    HANDLE file = CreateFileW(wide(data).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    CloseHandle(file);
    headless_reset();
    load_parameter_set(data.c_str());
    parameter_set.initial_data[0] = 2.5;
    recording = true;
    int status = save_parameter_set(data.c_str());
    recording = false;
    release_held_file();
    ASSERT_EQ(0, status) << headless_console();
    int replaces = 0;
    for (const call& c : calls) {
        if (c.what != "move" || utf8(c.to).find("data.dat") == std::string::npos) continue;
        replaces++;
        EXPECT_NE(0u, c.flags & MOVEFILE_WRITE_THROUGH) << utf8(c.to);
    }
    EXPECT_GT(replaces, 0) << listed();
}

} // namespace
