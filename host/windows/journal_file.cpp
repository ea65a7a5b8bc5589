// The journal's file services of host/journal_file.h on Windows: the places
// from %LOCALAPPDATA% and %TEMP%, a share mode and a byte-range lock for the
// run's hold on its journal, WriteFile and FlushFileBuffers for each value.
#include "host/journal_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "host/windows/wide.h"

static HANDLE journals[journal_slot_count] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE}; // the open journals
static wchar_t wide_name[wide_path_size];  // a name of the call under way, as Windows takes it
static wchar_t wide_other[wide_path_size]; // a second name of the same call
static wchar_t place_wide[MAX_PATH + 16];  // a place's directory being found
static char place_text[MAX_PATH * 3 + 16]; // the same as UTF-8
static volatile LONG undo_armed;            // an ending takes the journal's start back
static wchar_t undo_own[wide_path_size];    // this run's journal then removed

constexpr int component_max = 255; // UTF-16 units of one name; bytes are never fewer

// Place k's directory into place_text, made where it is missing when make.
static bool find_place(int k, bool make)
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
    int bytes = utf8_from_wide(place_wide, static_cast<int>(length), place_text, sizeof place_text - 1);
    if (bytes <= 0) return false;
    place_text[bytes] = 0;
    return true;
}

bool journal_place(int k, const char* path, const char* suffix, char* name, int size, bool make)
{
    if (!find_place(k, make)) return false;
    const char* base = path;
    for (const char* c = path; *c != 0; c++)
        if (*c == '/' || *c == '\\' || *c == ':') base = c + 1;
    int keep = static_cast<int>(std::strlen(base));
    int room = component_max - static_cast<int>(std::strlen(suffix));
    if (keep > room) {
        keep = room > 1 ? room : 1;
        while (keep > 1 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) keep--;
    }
    int length = std::snprintf(name, size, "%s\\%.*s%s", place_text, keep, base, suffix);
    return length > 0 && length < size;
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
int open_journal(journal_slot slot, const char* path, bool create)
{
    close_journal(slot);
    if (!wide_path(path, wide_name)) return EINVAL;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    HANDLE file = CreateFileW(wide_name, access, share, nullptr, create ? CREATE_NEW : OPEN_EXISTING, flags, nullptr);
    DWORD code = GetLastError();
    if (file == INVALID_HANDLE_VALUE && !create && (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT))
        file = CreateFileW(wide_name, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr); // to read alone
    bool created = create && file != INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : last_error_as_errno();
    BY_HANDLE_FILE_INFORMATION information;
    int error = 0;
    OVERLAPPED whole = {};
    if (!GetFileInformationByHandle(file, &information)) error = last_error_as_errno();
    else if (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) error = EPERM;
    else if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        error = GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : last_error_as_errno();
    if (error != 0) {
        CloseHandle(file);
        if (created) DeleteFileW(wide_name);
        return error;
    }
    journals[slot] = file;
    return 0;
}

void close_journal(journal_slot slot)
{
    if (journals[slot] != INVALID_HANDLE_VALUE) CloseHandle(journals[slot]);
    journals[slot] = INVALID_HANDLE_VALUE;
}

static OVERLAPPED at_offset(long offset)
{
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(offset);
    return place;
}

int write_journal(journal_slot slot, long offset, const char* bytes, long length)
{
    HANDLE file = journals[slot];
    if (file == INVALID_HANDLE_VALUE) return EBADF;
    while (length > 0) {
        OVERLAPPED place = at_offset(offset);
        DWORD written = 0;
        if (!WriteFile(file, bytes, static_cast<DWORD>(length), &written, &place)) return last_error_as_errno();
        if (written == 0) return ENOSPC;
        bytes += written;
        offset += written;
        length -= written;
    }
    return FlushFileBuffers(file) ? 0 : last_error_as_errno();
}

int cut_journal(journal_slot slot, long length)
{
    HANDLE file = journals[slot];
    if (file == INVALID_HANDLE_VALUE) return EBADF;
    LARGE_INTEGER end;
    end.QuadPart = length;
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return last_error_as_errno();
    return FlushFileBuffers(file) ? 0 : last_error_as_errno();
}

long read_journal(journal_slot slot, char* bytes, long size)
{
    HANDLE file = journals[slot];
    if (file == INVALID_HANDLE_VALUE) return -1;
    long length = 0;
    while (length < size) {
        OVERLAPPED place = at_offset(length);
        DWORD got = 0;
        if (!ReadFile(file, bytes + length, static_cast<DWORD>(size - length), &got, &place))
            return GetLastError() == ERROR_HANDLE_EOF ? length : -1;
        if (got == 0) break;
        length += got;
    }
    return length;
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
