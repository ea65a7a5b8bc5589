// The file services of host/file.h on Windows (NTFS): names UTF-8 inside and
// UTF-16 at every call, each Win32 error given as the errno value the save
// knows, MoveFileExW with write-through for the replace, the tests' faults.
#include "host/file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "host/wide_windows.h"

save_fault_plan save_faults;                   // faults the tests ask for; none normally
static HANDLE held = INVALID_HANDLE_VALUE;     // the file being edited, held open from the load
static bool save_locked;                       // a save holds its lock on it
static wchar_t wide_a[wide_path_size];         // a path of the call under way, as Windows takes it
static wchar_t wide_b[wide_path_size];         // a second path of the same call
static wchar_t wide_c[wide_path_size];         // a third, while a name's links are followed
static char copy_path[path_size + 8];          // a copy on its way to its name
static char copy_buffer[1 << 16];              // a piece of a file on its way to its copy
static wchar_t rescue_directory[MAX_PATH + 1]; // where rescue files go (%TEMP%), read ahead of need
static wchar_t rescue_wide[MAX_PATH + 32];     // the rescue file's name being tried
static unsigned long long name_seed;           // varies the random names tried
static DWORD system_error;                     // the last Win32 error turned into an errno value
static int system_errno;                       // the value it became
static wchar_t message_wide[512];              // an error's text from the system
static char message_text[1024];                // the same as UTF-8

constexpr DWORD disk_quota_exceeded = 1295; // ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack
constexpr int component_max = 255; // UTF-16 units of one name in NTFS, FAT's long names, exFAT

// ---- Win32 errors as errno values ---------------------------------------------------
// The first line of an errno value is also the Win32 error whose text names it.

struct error_pair {
    DWORD code;
    int error;
};
constexpr error_pair error_pairs[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},       {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},        {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},         {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EACCES},        {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_DISK_FULL, ENOSPC},            {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {disk_quota_exceeded, ENOSPC},  {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_FILE_EXISTS, EEXIST},          {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_NOT_SAME_DEVICE, EXDEV},       {ERROR_INVALID_NAME, EINVAL},
    {ERROR_BAD_PATHNAME, EINVAL},         {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},     {ERROR_NOT_SUPPORTED, ENOSYS},
    {ERROR_INVALID_FUNCTION, ENOSYS},     {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP}, {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},               {ERROR_CRC, EIO},
    {ERROR_READ_FAULT, EIO},              {ERROR_WRITE_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
};

// Also kept, so the notice can give the system's own words for it.
static int failure_of(DWORD code)
{
    int error = EIO;
    for (const error_pair& pair : error_pairs)
        if (pair.code == code) {
            error = pair.error;
            break;
        }
    system_error = code;
    system_errno = error;
    errno = error;
    return error;
}

static int failure()
{
    return failure_of(GetLastError());
}

int last_error_as_errno()
{
    return failure();
}

static DWORD code_naming(int error)
{
    if (error == system_errno) return system_error;
    for (const error_pair& pair : error_pairs)
        if (pair.error == error) return pair.code;
    return 0;
}

// The system's text in its own language, without the closing full stop, as
// strerror gives it on POSIX; strerror for a value no Win32 error became.
const char* error_text(int error)
{
    DWORD code = code_naming(error);
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    DWORD n = code == 0 ? 0 : FormatMessageW(flags, nullptr, code, 0, message_wide, 512, nullptr);
    while (n > 0 && (message_wide[n - 1] == L' ' || message_wide[n - 1] == L'.' || message_wide[n - 1] < L' ')) n--;
    int bytes = n == 0 ? -1 : utf8_from_wide(message_wide, static_cast<int>(n), message_text, sizeof message_text - 1);
    if (bytes <= 0) return std::strerror(error);
    message_text[bytes] = 0;
    return message_text;
}

// ---- The calls that fail on purpose for the tests --------------------------------

static bool fault_now(save_fault* fault)
{
    if (fault->pass > 0) {
        fault->pass--;
        return false;
    }
    if (fault->fail == 0) return false;
    fault->fail--;
    system_errno = 0; // no Win32 error behind it
    errno = fault->error;
    return true;
}

static int write_all(HANDLE file, const char* data, long length)
{
    while (length > 0) {
        DWORD written = 0;
        if (fault_now(&save_faults.write)) return errno;
        if (!WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr)) return failure();
        if (written == 0) return ENOSPC;
        data += written;
        length -= static_cast<long>(written);
    }
    return 0;
}

static int sync_file(HANDLE file)
{
    if (fault_now(&save_faults.fsync)) return errno;
    return FlushFileBuffers(file) ? 0 : failure();
}

// Closes file; the earlier error, else the close's own.
static int close_file(HANDLE file, int error)
{
    if (!CloseHandle(file) && error == 0) return failure();
    return error;
}

// Shared every way, so that holding the data file keeps no reader, writer or
// rename out; opening never waits (a pipe's client fails when it is busy).
static HANDLE open_wide(const wchar_t* path, DWORD access, DWORD disposition, DWORD attributes)
{
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr);
}

static HANDLE open_file(const char* path, DWORD access, DWORD disposition, DWORD attributes)
{
    if (wide_path(path, wide_a)) return open_wide(wide_a, access, disposition, attributes);
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
}

// A directory opens too (backup semantics), so that it can be told apart.
static HANDLE open_existing(const char* path, DWORD access)
{
    return open_file(path, access, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

// Reads from offset 0 until the buffer is full or the file ends; the bytes
// read, or -1 and errno.
static long read_from_start(HANDLE file, char* buffer, long size, save_fault* fault)
{
    long length = 0;
    while (length < size) {
        if (fault != nullptr && fault_now(fault)) return -1;
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(length);
        DWORD got = 0;
        if (!ReadFile(file, buffer + length, static_cast<DWORD>(size - length), &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            failure();
            return -1;
        }
        if (got == 0) break;
        length += static_cast<long>(got);
    }
    return length;
}

// ---- Names --------------------------------------------------------------------------

static void split_time(FILETIME time, long long* seconds, long long* nanoseconds)
{
    unsigned long long ticks = static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    *seconds = static_cast<long long>(ticks / 10000000);
    *nanoseconds = static_cast<long long>(ticks % 10000000 * 100);
}

// The attributes stand for the permission bits: they are what a file taking
// its place is given. The change time covers attributes and content alike.
static int describe(HANDLE file, file_status* status)
{
    *status = {};
    status->names = 1;
    DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK) {
        status->kind = type == FILE_TYPE_CHAR ? kind_character_device : type == FILE_TYPE_PIPE ? kind_pipe : kind_other;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return failure();
    status->kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? kind_directory : kind_regular;
    file_identity* identity = &status->identity;
    identity->volume = info.dwVolumeSerialNumber;
    identity->number = static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    identity->size = static_cast<long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    split_time(info.ftLastWriteTime, &identity->modified_seconds, &identity->modified_nanoseconds);
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        FILETIME changed = {static_cast<DWORD>(basic.ChangeTime.QuadPart), static_cast<DWORD>(basic.ChangeTime.QuadPart >> 32)};
        split_time(changed, &identity->changed_seconds, &identity->changed_nanoseconds);
    }
    status->names = static_cast<long>(info.nNumberOfLinks);
    status->permissions = info.dwFileAttributes;
    return 0;
}

// Reparse points (symbolic links, junctions) are followed by the system: what
// is looked at is what they lead to, never a link.
int look_at(const char* path, file_status* status)
{
    HANDLE file = open_existing(path, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) return failure();
    return close_file(file, describe(file, status));
}

// A path the system gave back, without the \\?\ prefix it gives it: the
// notices name it, and wide_path puts the prefix back where it is needed.
static const wchar_t* without_prefix(wchar_t* path)
{
    if (std::wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
        path[6] = L'\\';
        return path + 6;
    }
    return std::wcsncmp(path, L"\\\\?\\", 4) == 0 ? path + 4 : path;
}

static int copy_name(const char* name, char* target, int size)
{
    int length = std::snprintf(target, size, "%s", name);
    return length >= 0 && length < size ? 0 : ENAMETOOLONG;
}

// The system follows the links as it would for this user when it opens the
// name; the path it reached is kept only where it differs from the name's.
int follow_links(const char* name, char* target, int size)
{
    if (!wide_path(name, wide_b)) return copy_name(name, target, size);
    HANDLE file = open_wide(wide_b, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) return copy_name(name, target, size);
    DWORD final_length = GetFinalPathNameByHandleW(file, wide_c, wide_path_size, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    DWORD full_length = GetFullPathNameW(wide_b, wide_path_size, wide_a, nullptr);
    if (final_length == 0 || final_length >= wide_path_size || full_length == 0 || full_length >= wide_path_size)
        return copy_name(name, target, size);
    const wchar_t* reached = without_prefix(wide_c);
    const wchar_t* named = without_prefix(wide_a);
    if (CompareStringOrdinal(reached, -1, named, -1, TRUE) == CSTR_EQUAL) return copy_name(name, target, size);
    int bytes = utf8_from_wide(reached, static_cast<int>(std::wcslen(reached)), target, size - 1);
    if (bytes < 0) return ENAMETOOLONG;
    target[bytes] = 0;
    return 0;
}

static long last_component(const char* path)
{
    long start = 0;
    for (long k = 0; path[k] != 0; k++)
        if (path[k] == '/' || path[k] == '\\' || (k == 1 && path[k] == ':')) start = k + 1;
    return start;
}

// UTF-16 units of the character a UTF-8 byte begins; 0 for a continuation byte.
static int units_of(char byte)
{
    unsigned char b = static_cast<unsigned char>(byte);
    return (b & 0xC0) == 0x80 ? 0 : b >= 0xF0 ? 2 : 1;
}

bool name_beside(char* name, int size, const char* path, const char* suffix)
{
    long start = last_component(path);
    long room = component_max;
    for (const char* s = suffix; *s != 0; s++) room -= units_of(*s);
    if (room < 1) room = 1;
    long end = start, used = 0;
    for (; path[end] != 0; end++) {
        int units = units_of(path[end]);
        if (units > 0 && used + units > room) break;
        used += units;
    }
    int length = std::snprintf(name, size, "%.*s%s", static_cast<int>(end), path, suffix);
    return length >= 0 && length < size;
}

// The read-only attribute refuses it here as Windows refuses to replace such a
// file; it is asked for by name, since Wine run by root would write it.
int may_write(const char* path)
{
    if (!wide_path(path, wide_a)) return failure_of(ERROR_INVALID_NAME);
    DWORD attributes = GetFileAttributesW(wide_a);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return failure_of(ERROR_ACCESS_DENIED);
    HANDLE file = open_file(path, GENERIC_WRITE, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE) return failure();
    CloseHandle(file);
    return 0;
}

// ---- The file being edited ----------------------------------------------------------

int hold_file(const char* path, file_status* status)
{
    release_held_file();
    held = open_existing(path, GENERIC_READ);
    if (held == INVALID_HANDLE_VALUE) return failure();
    return describe(held, status);
}

long read_held_file(char* bytes, long size)
{
    return read_from_start(held, bytes, size, &save_faults.read);
}

// Through a second handle, from the start: the first stays open and locked.
FILE* stream_held_file()
{
    HANDLE process = GetCurrentProcess();
    HANDLE copy;
    if (!DuplicateHandle(process, held, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return nullptr;
    LARGE_INTEGER start = {};
    int fd = SetFilePointerEx(copy, start, nullptr, FILE_BEGIN) ? _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY) : -1;
    if (fd < 0) {
        CloseHandle(copy);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) _close(fd);
    return file;
}

// Windows' locks keep everyone else off the bytes they cover, and the
// simulation must still read the file: the lock is on one byte far past any
// data file's end, which another editor asks for in the same way.
bool lock_held_file()
{
    OVERLAPPED at = {};
    at.OffsetHigh = 0x7FFFFFF0;
    if (LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
    return GetLastError() != ERROR_LOCK_VIOLATION;
}

// The byte after the editing lock's: both editors hold the file they read.
bool lock_for_save(const char*)
{
    for (int waited = 0; held != INVALID_HANDLE_VALUE && waited < 30000; waited += 10) {
        OVERLAPPED at = {};
        at.Offset = 1;
        at.OffsetHigh = 0x7FFFFFF0;
        if (LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            save_locked = true;
            return true;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) break;
        Sleep(10);
    }
    return false;
}

void unlock_after_save()
{
    if (!save_locked) return;
    OVERLAPPED at = {};
    at.Offset = 1;
    at.OffsetHigh = 0x7FFFFFF0;
    UnlockFileEx(held, 0, 1, 0, &at);
    save_locked = false;
}

void release_held_file()
{
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
}

// ---- Reading, writing, replacing ----------------------------------------------------

int read_file(const char* path, char* bytes, long size, long* length)
{
    HANDLE file = open_existing(path, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) return failure();
    *length = read_from_start(file, bytes, size, nullptr);
    return close_file(file, *length < 0 ? errno : 0);
}

static void seed_names()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    name_seed = static_cast<unsigned long long>(now.QuadPart) ^ GetTickCount64() << 20 ^
                static_cast<unsigned long long>(GetCurrentProcessId()) << 40;
}

// Six characters of a name, different for each attempt.
static void random_letters(wchar_t* wide, char* text, int attempt)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789"; // names compare without case
    if (name_seed == 0) seed_names();
    unsigned long long mix = name_seed + 0x9E3779B97F4A7C15ull * static_cast<unsigned long long>(attempt + 1);
    mix ^= mix >> 29;
    for (int k = 0; k < 6; k++, mix /= 36) {
        char letter = letters[mix % 36];
        if (wide != nullptr) wide[k] = static_cast<wchar_t>(letter);
        if (text != nullptr) text[k] = letter;
    }
}

// The attributes a file taking old's place gets: those of old that may be
// set on a new file, read-only apart (it would refuse its own writing).
static DWORD attributes_for(const file_status* old)
{
    DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD attributes = old == nullptr ? 0 : old->permissions & kept;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// A new file named after path with six random characters, in path's directory.
static HANDLE create_beside(char* name, int size, const char* path, const file_status* old)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!name_beside(name, size, path, ".XXXXXX")) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        random_letters(nullptr, name + std::strlen(name) - 6, attempt);
        HANDLE file = open_file(name, GENERIC_WRITE, CREATE_NEW, attributes_for(old));
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

static void remove_quietly(const char* path)
{
    if (wide_path(path, wide_a)) DeleteFileW(wide_a);
}

int write_beside(const char* path, const char* bytes, long length, const file_status* old, char* temp, int size)
{
    HANDLE file = create_beside(temp, size, path, old);
    if (file == INVALID_HANDLE_VALUE) return failure();
    int error = write_all(file, bytes, length);
    if (error == 0) error = sync_file(file);
    error = close_file(file, error);
    if (error != 0) remove_quietly(temp);
    return error;
}

static int move_wide(const char* from, const char* to)
{
    if (!wide_path(from, wide_a) || !wide_path(to, wide_b)) return failure_of(ERROR_INVALID_NAME);
    if (!MoveFileExW(wide_a, wide_b, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return failure();
    return 0;
}

int move_file(const char* from, const char* to)
{
    if (fault_now(&save_faults.rename)) return errno;
    return move_wide(from, to);
}

// Windows may refuse to replace a file that is open, so the held one is let
// go first: the run ends after the save. The way back is no call of the
// tests' faults: it repairs one.
int put_in_place(const char* temp, const char* path, const char* aside)
{
    release_held_file();
    int error = move_file(temp, path);
    if (error != 0 && aside != nullptr) move_wide(aside, path);
    return error;
}

int remove_name(const char* path)
{
    if (!wide_path(path, wide_a)) return failure_of(ERROR_INVALID_NAME);
    return DeleteFileW(wide_a) ? 0 : failure();
}

// A hard link, where NTFS has them; FAT and exFAT refuse it.
int add_name(const char* path, const char* name)
{
    if (fault_now(&save_faults.link)) return errno;
    if (!wide_path(path, wide_a) || !wide_path(name, wide_b)) return failure_of(ERROR_INVALID_NAME);
    return CreateHardLinkW(wide_b, wide_a, nullptr) ? 0 : failure();
}

static int copy_content(HANDLE from, HANDLE to)
{
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, copy_buffer, sizeof copy_buffer, &got, nullptr)) return failure();
        if (got == 0) return 0;
        int error = write_all(to, copy_buffer, static_cast<long>(got));
        if (error != 0) return error;
    }
}

int copy_file(const char* from_path, const char* to_path, const file_status* attributes)
{
    HANDLE from = open_existing(from_path, GENERIC_READ);
    if (from == INVALID_HANDLE_VALUE) return failure();
    HANDLE to = create_beside(copy_path, sizeof copy_path, to_path, attributes);
    if (to == INVALID_HANDLE_VALUE) return close_file(from, failure());
    int error = copy_content(from, to);
    if (error == 0) error = sync_file(to);
    error = close_file(to, error);
    CloseHandle(from);
    if (error == 0) error = move_file(copy_path, to_path);
    if (error != 0) remove_quietly(copy_path);
    return error;
}

// The room for the whole, taken before a byte is written over; a file system
// that cannot reserve it is no reason to stop, only a full one is.
static int reserve(HANDLE file, long length)
{
    FILE_ALLOCATION_INFO allocation;
    allocation.AllocationSize.QuadPart = length;
    if (SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) return 0;
    DWORD code = GetLastError();
    bool full = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == disk_quota_exceeded;
    return full ? failure_of(code) : 0;
}

static int cut(HANDLE file, long length)
{
    LARGE_INTEGER end;
    end.QuadPart = length;
    return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file) ? 0 : failure();
}

// As far as it goes: the file is already in trouble.
static void restore(const char* path, const char* old, long old_length)
{
    HANDLE file = open_file(path, GENERIC_WRITE, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE) return;
    if (write_all(file, old, old_length) == 0 && cut(file, old_length) == 0) sync_file(file);
    CloseHandle(file);
}

int write_over(const char* path, const char* bytes, long written, long length, const char* old, long old_length)
{
    HANDLE file = open_file(path, GENERIC_WRITE, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE) return failure();
    int error = written > old_length ? reserve(file, written) : 0;
    if (error == 0) error = write_all(file, bytes, written);
    if (error == 0 && written != length) error = sync_file(file); // the whole before the cut
    if (error == 0) error = cut(file, length);
    if (error == 0) error = sync_file(file);
    error = close_file(file, error);
    if (error != 0) restore(path, old, old_length);
    return error;
}

bool out_of_room(int error)
{
    return error == ENOSPC;
}

// ---- Rescue files ---------------------------------------------------------------------

// %TEMP% (GetTempPathW) is read before the run needs it, so that a rescue from
// a crash reads no environment. It is the user's own: only its owner reads it.
void prepare_rescue_directory()
{
    DWORD length = GetTempPathW(MAX_PATH + 1, rescue_directory);
    if (length == 0 || length > MAX_PATH) rescue_directory[0] = 0;
    seed_names();
}

// Candidate `attempt` of the rescue file's name into rescue_wide and, as
// UTF-8, into name; false when it does not fit.
static bool rescue_candidate(char* name, int size, int attempt)
{
    static const wchar_t stem[] = L"vormix1-";
    size_t length = std::wcslen(rescue_directory);
    if (length == 0) return false;
    std::wmemcpy(rescue_wide, rescue_directory, length);
    std::wmemcpy(rescue_wide + length, stem, 8);
    random_letters(rescue_wide + length + 8, nullptr, attempt);
    rescue_wide[length + 14] = 0;
    int bytes = utf8_from_wide(rescue_wide, static_cast<int>(length + 14), name, size - 1);
    if (bytes < 0) return false;
    name[bytes] = 0;
    return true;
}

// Kernel calls only, no heap: it may run in a crash's exception filter.
int write_prepared_rescue_file(const char* text, int length, char* name, int size)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!rescue_candidate(name, size, attempt)) return ENAMETOOLONG;
        HANDLE file = CreateFileW(rescue_wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
        if (file == INVALID_HANDLE_VALUE) return failure();
        int error = write_all(file, text, length);
        if (error == 0) error = sync_file(file);
        error = close_file(file, error);
        if (error != 0) DeleteFileW(rescue_wide);
        return error;
    }
    return EEXIST;
}

int write_rescue_file(const char* text, int length, char* name, int size)
{
    prepare_rescue_directory();
    return write_prepared_rescue_file(text, length, name, size);
}

// The names of the values this file and the save give; the C library has none.
const char* error_name(int error)
{
    switch (error) {
    case ENOENT: return "ENOENT";
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case ENOSPC: return "ENOSPC";
    case ENAMETOOLONG: return "ENAMETOOLONG";
    case EEXIST: return "EEXIST";
    case EXDEV: return "EXDEV";
    case EINVAL: return "EINVAL";
    case ENOTDIR: return "ENOTDIR";
    case ENOTEMPTY: return "ENOTEMPTY";
    case ENOSYS: return "ENOSYS";
    case EMFILE: return "EMFILE";
    case ENOMEM: return "ENOMEM";
    case ELOOP: return "ELOOP";
    case EPIPE: return "EPIPE";
    case EFBIG: return "EFBIG";
    default: return "EIO";
    }
}
