// The journal's system calls on Windows, under host/journal_file.cpp: the
// places from %LOCALAPPDATA% and %TEMP%, a share mode and a byte-range lock
// for the run's hold on its journal, and a thread with a semaphore for the
// flusher.
#include "host/journal_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "host/journal_platform.h"
#include "host/windows/wide.h"

const int longest_name = 255; // UTF-16 units of one name; bytes are never fewer
const char path_separator[] = "\\";
const char name_separators[] = "/\\:";

static wchar_t wide_name[wide_path_size];  // a name of the call under way, as Windows takes it
static wchar_t wide_other[wide_path_size]; // a second name of the same call
static wchar_t place_wide[MAX_PATH + 16];  // a place's directory being found
static volatile LONG undo_armed;            // an ending takes the journal's start back
static wchar_t undo_own[wide_path_size];    // this run's journal then removed
static HANDLE flusher = nullptr;            // the thread flushing this run's journal
static HANDLE flush_requests = nullptr;     // a semaphore: one count for each request since it last looked

bool journal_directory(int k, bool make, char* folder, int size)
{
    DWORD length = 0;
    if (k == 0) {
        length = GetEnvironmentVariableW(L"LOCALAPPDATA", place_wide, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return false;
        std::wcscat(place_wide, L"\\vormix1");
        if (make && !CreateDirectoryW(place_wide, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        length = static_cast<DWORD>(std::wcslen(place_wide));
    } else if (k == 1) {
        length = GetTempPathW(MAX_PATH + 1, place_wide);
        if (length == 0 || length > MAX_PATH) return false;
        if (place_wide[length - 1] == L'\\') place_wide[--length] = 0;
    } else {
        return false;
    }
    int bytes = utf8_from_wide(place_wide, static_cast<int>(length), folder, size - 1);
    if (bytes <= 0) return false;
    folder[bytes] = 0;
    return true;
}

int absolute_name(const char* path, char* absolute, int size)
{
    if (!wide_path(path, wide_name)) return EINVAL;
    DWORD length = GetFullPathNameW(wide_name, wide_path_size, wide_other, nullptr);
    if (length == 0 || length >= wide_path_size) return last_error_as_errno();
    int bytes = utf8_from_wide(wide_other, static_cast<int>(length), absolute, size - 1);
    if (bytes < 0) return ENAMETOOLONG;
    absolute[bytes] = 0;
    return 0;
}

// Shared for reading and for the move aside only: a second run asking to
// write is refused by the system (and the byte lock says the same on a file
// server that ignores share modes).
int open_journal_file(const char* path, bool create, host_handle* opened)
{
    *opened = no_file;
    if (!wide_path(path, wide_name)) return EINVAL;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    HANDLE file = CreateFileW(wide_name, access, share, nullptr, create ? CREATE_NEW : OPEN_EXISTING, flags, nullptr);
    DWORD code = GetLastError();
    if (file == INVALID_HANDLE_VALUE && !create && (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT))
        file = CreateFileW(wide_name, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr); // to read alone
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : last_error_as_errno();
    *opened = reinterpret_cast<host_handle>(file);
    return 0;
}

int hold_journal_file(host_handle opened)
{
    HANDLE file = reinterpret_cast<HANDLE>(opened);
    BY_HANDLE_FILE_INFORMATION information;
    OVERLAPPED whole = {};
    if (!GetFileInformationByHandle(file, &information)) return last_error_as_errno();
    if (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return EPERM;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : last_error_as_errno();
    return 0;
}

// Without MOVEFILE_REPLACE_EXISTING an existing to stops it.
int move_aside(const char* from, const char* to)
{
    if (!wide_path(from, wide_name) || !wide_path(to, wide_other)) return EINVAL;
    if (MoveFileExW(wide_name, wide_other, MOVEFILE_WRITE_THROUGH)) return 0;
    DWORD code = GetLastError();
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? EEXIST : last_error_as_errno();
}

// Made wide here: the console event's thread must not share the calls' buffers.
static void wide_copy(wchar_t* to, const char* from)
{
    if (from == nullptr || !wide_path(from, to)) to[0] = 0;
}

void arm_journal_undo(const char* own)
{
    InterlockedExchange(&undo_armed, 0);
    wide_copy(undo_own, own);
    if (undo_own[0] != 0) InterlockedExchange(&undo_armed, 1);
}

void disarm_journal_undo()
{
    InterlockedExchange(&undo_armed, 0);
}

// The journal is open with delete sharing: the removal takes effect when the
// process ends.
void undo_journal_start()
{
    if (InterlockedExchange(&undo_armed, 0) == 0) return;
    DeleteFileW(undo_own);
}

// ---- The flusher ---------------------------------------------------------------------
// Console events come in threads of the system's own: nothing to block here.

static DWORD WINAPI run_flusher(void* body)
{
    reinterpret_cast<void (*)()>(body)();
    return 0;
}

bool start_flusher(void (*body)())
{
    flush_requests = CreateSemaphoreW(nullptr, 0, MAXLONG, nullptr);
    if (flush_requests == nullptr) return false;
    flusher = CreateThread(nullptr, 0, run_flusher, reinterpret_cast<void*>(body), 0, nullptr);
    if (flusher != nullptr) return true;
    CloseHandle(flush_requests);
    return false;
}

bool flusher_lives()
{
    return flusher != nullptr;
}

void join_flusher()
{
    WaitForSingleObject(flusher, INFINITE);
    CloseHandle(flusher);
    CloseHandle(flush_requests);
    flusher = nullptr;
}

void request_flush()
{
    ReleaseSemaphore(flush_requests, 1, nullptr);
}

void wait_for_flush_request()
{
    WaitForSingleObject(flush_requests, INFINITE);
}
