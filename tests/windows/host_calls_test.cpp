// The host's promises on Windows where the system's calls show them (under
// Wine): the journal held without write sharing, a second holder told as
// another editor, each journal write flushed after its bytes, journal names
// cut on a whole UTF-8 character, the save's replace written through. This
// program's own import slots of WriteFile, FlushFileBuffers and MoveFileExW
// stand before kernel32's and note each call while a case records.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "host/file.h"
#include "host/journal_file.h"
#include "host/windows/wide.h"
#include "machine/headless/headless.h"
#include "support/wide_text.h"

namespace {

struct call {
    std::string what; // the call's name
    HANDLE file;      // its handle (none for a move)
    std::wstring to;  // a move's new name
    DWORD flags;      // a move's flags
};

bool recording;          // calls are noted
std::vector<call> calls; // those noted, in order

void* kernel32(const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}

void note(const call& c)
{
    if (!recording) return;
    recording = false;
    calls.push_back(c);
    recording = true;
}

BOOL WINAPI noted_write(HANDLE file, LPCVOID bytes, DWORD length, LPDWORD written, LPOVERLAPPED place)
{
    note({"write", file, L"", 0});
    static auto real = reinterpret_cast<decltype(&WriteFile)>(kernel32("WriteFile"));
    return real(file, bytes, length, written, place);
}

BOOL WINAPI noted_flush(HANDLE file)
{
    note({"flush", file, L"", 0});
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
    std::string text;
    for (const call& c : calls) text += c.what + " " + utf8(c.to) + "\n";
    return text;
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
        calls.clear();
    }

    void TearDown() override
    {
        recording = false;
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

// Each write of the journal (a stored value's lines, the room taken) and its
// cut is flushed to the device after its bytes, before the call returns.
TEST_F(HostCalls, EachJournalWriteIsFlushedAfterItsBytes)
{
    ASSERT_EQ(0, open_journal(journal_own, journal.c_str(), true));
    std::string bytes(10688, 'x');
    const struct {
        const char* what;
        bool cut;
        long offset;
        long length;
    } cases[] = {
        {"the room taken", false, 0, 10688},
        {"one line", false, 128, 64},
        {"the cut to its length", true, 0, 10688},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        recording = true;
        int error = c.cut ? cut_journal(journal_own, c.length) : write_journal(journal_own, c.offset, bytes.data(), c.length);
        recording = false;
        ASSERT_EQ(0, error);
        int last_write = -1, flush = -1;
        for (int k = 0; k < static_cast<int>(calls.size()); k++) {
            if (calls[k].what == "write") last_write = k;
            if (calls[k].what == "flush" && k > last_write) flush = k;
        }
        if (!c.cut) {
            EXPECT_NE(-1, last_write) << listed();
        }
        EXPECT_NE(-1, flush) << "not flushed after its bytes:\n" << listed();
    }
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
