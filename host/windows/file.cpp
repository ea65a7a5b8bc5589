// The file services of host/file.h on Windows (NTFS): what a name leads to, and
// the calls the save's shared steps make (host/file_platform.h); names UTF-8
// inside and UTF-16 at every call, each Win32 error given as the errno value
// the save knows, MoveFileExW with write-through for the replace.
#include "host/file.h"

#include <windows.h>

#include <aclapi.h>
#include <winioctl.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "host/file_platform.h"
#include "host/windows/file_decisions.h"
#include "host/windows/wide.h"

static wchar_t wide_a[wide_path_size];         // a path of the call under way, as Windows takes it
static wchar_t wide_b[wide_path_size];         // a second path of the same call
static wchar_t wide_c[wide_path_size];         // a third, while a name's links are followed
static wchar_t rescue_wide[wide_path_size];    // the rescue file's name, apart from the others' calls
static DWORD system_error;                     // the last Win32 error turned into an errno value
static int system_errno;                       // the value it became
static wchar_t message_wide[512];              // an error's text from the system
static HANDLE listing = INVALID_HANDLE_VALUE;  // a folder being listed
static WIN32_FIND_DATAW listed;                // its name found last
static bool listed_waiting;                    // that name not yet given
static char listed_name[path_size];            // the same as UTF-8
static char message_text[1024];                // the same as UTF-8
alignas(8) static unsigned char stream_list[1 << 16]; // a file's streams as the system lists them

constexpr DWORD disk_quota_exceeded = 1295; // ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack
constexpr int component_max = 255; // UTF-16 units of one name in NTFS, FAT's long names, exFAT
constexpr DWORD holder_patience_ms = 3000; // how long a replace or removal waits out another program's hold
constexpr DWORD unseen_patience_ms = 1000; // how long it waits out a refusal that no hold it sees explains
constexpr DWORD holder_step_ms = 50;       // between its tries
constexpr DWORD editors_byte_high = 0x7FFFFFF0; // the high half of the offset of the byte the editors lock

// No root directory: a name is taken as it stands.
const host_handle working_directory = 0;
const bool open_file_blocks_replace = true; // Windows may refuse to replace a file that is open
const char name_letters[] = "abcdefghijklmnopqrstuvwxyz0123456789"; // names compare without case

static HANDLE handle_of(host_handle file)
{
    return reinterpret_cast<HANDLE>(file);
}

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
    {ERROR_SHARING_VIOLATION, EBUSY},     {ERROR_LOCK_VIOLATION, EACCES},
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
    {ERROR_GEN_FAILURE, EIO},             {ERROR_OPERATION_ABORTED, ECANCELED},
};

static int errno_of(DWORD code)
{
    for (const error_pair& pair : error_pairs)
        if (pair.code == code) return pair.error;
    return EIO;
}

// code given as error; kept, so the notice can give the system's own words.
static int failure_as(DWORD code, int error)
{
    system_error = code;
    system_errno = error;
    errno = error;
    return error;
}

static int failure_of(DWORD code)
{
    return failure_as(code, errno_of(code));
}

static int failure()
{
    return failure_of(GetLastError());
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

int fail_with(int error)
{
    system_errno = 0; // no Win32 error behind it
    errno = error;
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

static int opened(HANDLE handle, host_handle* file)
{
    *file = reinterpret_cast<host_handle>(handle);
    return handle == INVALID_HANDLE_VALUE ? failure() : 0;
}

// Closes file; the earlier error, else the close's own.
int close_file(host_handle file, int error)
{
    if (!CloseHandle(handle_of(file)) && error == 0) return failure();
    return error;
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
// is looked at is what they lead to, never a link; a file opened later by the
// name is checked to be the one looked at.
int status_at(file_place place, file_status* status)
{
    host_handle file;
    int error = opened(open_existing(place.name, FILE_READ_ATTRIBUTES), &file);
    return error != 0 ? error : close_file(file, describe(handle_of(file), status));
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

// The type of the drive a full path's letter names (DRIVE_REMOTE: mapped to
// a network share); DRIVE_UNKNOWN for a path with no drive letter.
static unsigned drive_type_of(const wchar_t* path)
{
    if (std::wcsncmp(path, L"\\\\?\\", 4) == 0) path += 4;
    if (path[0] == 0 || path[1] != L':' || path[2] != L'\\') return DRIVE_UNKNOWN;
    wchar_t root[] = {path[0], L':', L'\\', 0};
    return GetDriveTypeW(root);
}

// The path reached is kept only where it differs from the name's, and not
// for a mapped drive's file, which the system names by the share's UNC path
// and the user by the letter typed.
const wchar_t* name_kept(wchar_t* reached, wchar_t* named, unsigned drive_type)
{
    const wchar_t* to = without_prefix(reached);
    const wchar_t* from = without_prefix(named);
    if (CompareStringOrdinal(to, -1, from, -1, TRUE) == CSTR_EQUAL) return nullptr;
    bool mapped = drive_type == DRIVE_REMOTE && from[0] != 0 && from[1] == L':';
    if (to[0] == L'\\' && to[1] == L'\\' && mapped) return nullptr;
    return to;
}

// The system follows the links as it would for this user when it opens the
// name.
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
    const wchar_t* reached = name_kept(wide_c, wide_a, drive_type_of(wide_a));
    if (reached == nullptr) return copy_name(name, target, size);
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

int leaf_of(const char* path)
{
    return static_cast<int>(last_component(path));
}

// Held without delete sharing, the folder cannot be renamed, moved or
// removed while the save works in it; the calls still take whole names. A
// folder this user may not list is held only as a place, which keeps nothing
// out, rather than failing a save its rights allow.
int open_directory(const char* path, host_handle* directory, int* leaf)
{
    char folder[path_size];
    long start = last_component(path);
    int length = start == 0 ? std::snprintf(folder, sizeof folder, ".")
                            : std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(start), path);
    *leaf = 0;
    *directory = no_file;
    if (length < 0 || length >= static_cast<int>(sizeof folder) || !wide_path(folder, wide_a))
        return failure_of(ERROR_INVALID_NAME);
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE handle = CreateFileW(wide_a, FILE_LIST_DIRECTORY, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = CreateFileW(wide_a, FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return opened(handle, directory);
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
int may_write_at(file_place place)
{
    const char* path = place.name;
    if (!wide_path(path, wide_a)) return failure_of(ERROR_INVALID_NAME);
    DWORD attributes = GetFileAttributesW(wide_a);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return failure_of(ERROR_ACCESS_DENIED);
    HANDLE file = open_file(path, GENERIC_WRITE, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE) return failure();
    CloseHandle(file);
    return 0;
}

// ---- Opening ------------------------------------------------------------------------

int open_to_read(file_place place, host_handle* file)
{
    return opened(open_existing(place.name, GENERIC_READ), file);
}

int open_to_write(file_place place, host_handle* file)
{
    return opened(open_file(place.name, GENERIC_WRITE, OPEN_EXISTING, 0), file);
}

// The attributes a file taking old's place gets: those of old that may be
// set on a new file, read-only apart (it would refuse its own writing).
static DWORD attributes_for(const file_status* old)
{
    DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD attributes = old == nullptr ? 0 : old->permissions & kept;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

int open_to_describe(file_place place, host_handle* file)
{
    return opened(open_existing(place.name, READ_CONTROL | FILE_READ_ATTRIBUTES), file);
}

// A list that takes the folder's inheritable entries (auto-inherited) gets
// them again from the same folder; any other is given as it stands, and the
// folder's entries are not added to it.
unsigned long access_list_parts(unsigned short control)
{
    bool inherits = (control & SE_DACL_AUTO_INHERITED) != 0 && (control & SE_DACL_PROTECTED) == 0;
    return DACL_SECURITY_INFORMATION | (inherits ? UNPROTECTED_DACL_SECURITY_INFORMATION : PROTECTED_DACL_SECURITY_INFORMATION);
}

int access_list_refusal(unsigned long code)
{
    return errno_of(code) == EPERM ? EPERM : EACCES;
}

// The security descriptor's access list as old has it, its own entries and
// whether it takes the folder's: a file put in its place is not given the
// folder's rights instead.
static int copy_access_list(HANDLE source, HANDLE file)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD code = GetSecurityInfo(source, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr, &descriptor);
    if (code != ERROR_SUCCESS) return failure_as(code, access_list_refusal(code));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) code = GetLastError();
    if (code == ERROR_SUCCESS)
        code = SetSecurityInfo(file, SE_FILE_OBJECT, access_list_parts(control), nullptr, nullptr, list, nullptr);
    LocalFree(descriptor);
    return code == ERROR_SUCCESS ? 0 : failure_as(code, access_list_refusal(code));
}

// The attributes that may be set on a new file, the creation time, and the
// access list.
int give_attributes(host_handle file, const file_status* old, host_handle source)
{
    FILE_BASIC_INFO basic = {};
    if (source != no_file && !GetFileInformationByHandleEx(handle_of(source), FileBasicInfo, &basic, sizeof basic))
        return failure();
    FILE_BASIC_INFO given = {};
    given.CreationTime = basic.CreationTime;
    given.FileAttributes = attributes_for(old);
    if (!SetFileInformationByHandle(handle_of(file), FileBasicInfo, &given, sizeof given)) return failure();
    return source == no_file ? 0 : copy_access_list(handle_of(source), handle_of(file));
}

// EFS encrypts a file only as it is made (else by rewriting it); the other
// attributes are given once the file is written.
unsigned long creation_attributes(unsigned long old_attributes)
{
    return old_attributes & FILE_ATTRIBUTE_ENCRYPTED ? FILE_ATTRIBUTE_ENCRYPTED : FILE_ATTRIBUTE_NORMAL;
}

// NTFS compresses no encrypted file.
bool compression_asked(unsigned long old_attributes, unsigned long new_attributes)
{
    return (old_attributes & FILE_ATTRIBUTE_COMPRESSED) != 0 && (new_attributes & FILE_ATTRIBUTE_ENCRYPTED) == 0;
}

int encryption_refusal(unsigned long old_attributes, unsigned long new_attributes)
{
    bool lost = (old_attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0 && (new_attributes & FILE_ATTRIBUTE_ENCRYPTED) == 0;
    return lost ? EACCES : 0;
}

// EFS's own refusals (no key, no recovery policy, a volume or server without
// it) and a file system that knows no encryption are the old file's to
// serve; a name taken is tried again, a full disk is a full disk.
int encrypted_creation_refusal(unsigned long code)
{
    int error = errno_of(code);
    bool refused = (code >= ERROR_ENCRYPTION_FAILED && code < ERROR_ENCRYPTION_FAILED + 100) || error == ENOSYS ||
                   code == ERROR_INVALID_PARAMETER;
    return refused ? EACCES : error;
}

// A new file made like old is encrypted, or is gone again before a byte is
// in it; compressed where old is, which where it fails only costs room.
static int protect_like(HANDLE file, DWORD old)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return failure();
    int error = encryption_refusal(old, info.dwFileAttributes);
    if (error != 0) return fail_with(error);
    USHORT format = COMPRESSION_FORMAT_DEFAULT;
    DWORD returned = 0;
    if (compression_asked(old, info.dwFileAttributes))
        DeviceIoControl(file, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
    return 0;
}

// Kernel calls only, no heap: it may run in a crash's exception filter. Its
// own buffer: a console event's rescue runs beside the main thread.
int create_private(file_place place, const file_status* like, host_handle* file)
{
    *file = no_file;
    if (!wide_path(place.name, rescue_wide)) return failure_of(ERROR_INVALID_NAME);
    DWORD old = like == nullptr ? 0 : like->permissions & (FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_COMPRESSED);
    // Compressed and, when refused, removed through its own handle.
    DWORD access = GENERIC_WRITE | WRITE_DAC | (old == 0 ? 0 : GENERIC_READ | DELETE);
    HANDLE handle = CreateFileW(rescue_wide, access, 0, nullptr, CREATE_NEW, creation_attributes(old), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        return old & FILE_ATTRIBUTE_ENCRYPTED ? failure_as(code, encrypted_creation_refusal(code)) : failure_of(code);
    }
    int error = old == 0 ? 0 : protect_like(handle, old);
    if (error == 0) return opened(handle, file);
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(handle);
    return error;
}

// A file's named streams, as the system lists them for the file opened.
int named_stream(host_handle file, int index, char* suffix, int size)
{
    if (!GetFileInformationByHandleEx(handle_of(file), FileStreamInfo, stream_list, sizeof stream_list)) {
        DWORD code = GetLastError();
        int error = stream_list_refusal(code);
        return error == 0 ? fail_with(ENOENT) : failure_as(code, error);
    }
    const wchar_t* name = nullptr;
    int length = 0;
    if (!copied_stream(stream_list, sizeof stream_list, index, &name, &length)) return fail_with(ENOENT);
    int bytes = utf8_from_wide(name, length, suffix, size - 1);
    if (bytes < 0) return fail_with(ENAMETOOLONG);
    suffix[bytes] = 0;
    return 0;
}

// "::$DATA" is the content itself; a file has no streams of another type.
bool copied_stream(const void* list, unsigned long size, int index, const wchar_t** name, int* length)
{
    static const wchar_t data[] = L":$DATA";
    constexpr int data_length = 6;
    const unsigned char* bytes = static_cast<const unsigned char*>(list);
    unsigned long head = offsetof(FILE_STREAM_INFO, StreamName);
    for (unsigned long at = 0; at + head <= size;) {
        const FILE_STREAM_INFO* entry = reinterpret_cast<const FILE_STREAM_INFO*>(bytes + at);
        int units = static_cast<int>(entry->StreamNameLength / sizeof(wchar_t));
        const wchar_t* text = entry->StreamName;
        bool whole = at + head + entry->StreamNameLength <= size;
        bool named = whole && units > data_length + 1 && text[0] == L':' &&
                     std::wmemcmp(text + units - data_length, data, data_length) == 0;
        if (named && index-- == 0) {
            *name = text;
            *length = units;
            return true;
        }
        if (entry->NextEntryOffset == 0 || entry->NextEntryOffset > size - at) break;
        at += entry->NextEntryOffset;
    }
    return false;
}

// A file system without streams (FAT, exFAT, many file servers, Wine)
// refuses the question; any other refusal leaves streams that would be lost.
int stream_list_refusal(unsigned long code)
{
    bool none = code == ERROR_INVALID_FUNCTION || code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
                code == ERROR_HANDLE_EOF;
    return none ? 0 : EACCES;
}

int status_of(host_handle file, file_status* status)
{
    return describe(handle_of(file), status);
}

// ---- Content --------------------------------------------------------------------------

int write_some(host_handle file, const char* data, long length, long* written)
{
    DWORD done = 0;
    if (!WriteFile(handle_of(file), data, static_cast<DWORD>(length), &done, nullptr)) return failure();
    *written = static_cast<long>(done);
    return 0;
}

static OVERLAPPED at_offset(long long offset)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

int read_at(host_handle file, char* buffer, long size, long long offset, long* got)
{
    OVERLAPPED at = at_offset(offset);
    DWORD done = 0;
    *got = 0;
    if (ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &done, &at)) *got = static_cast<long>(done);
    else if (GetLastError() != ERROR_HANDLE_EOF) return failure();
    return 0;
}

int write_at(host_handle file, const char* data, long length, long long offset, long* written)
{
    OVERLAPPED at = at_offset(offset);
    DWORD done = 0;
    if (!WriteFile(handle_of(file), data, static_cast<DWORD>(length), &done, &at)) return failure();
    *written = static_cast<long>(done);
    return 0;
}

int flush_to_disk(host_handle file)
{
    return FlushFileBuffers(handle_of(file)) ? 0 : failure();
}

int flush_data_to_disk(host_handle file)
{
    return flush_to_disk(file);
}

// Only a full disk stops the write: a file system that cannot reserve is no reason.
int reserve_room(host_handle file, long length)
{
    FILE_ALLOCATION_INFO allocation;
    allocation.AllocationSize.QuadPart = length;
    if (SetFileInformationByHandle(handle_of(file), FileAllocationInfo, &allocation, sizeof allocation)) return 0;
    DWORD code = GetLastError();
    bool full = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == disk_quota_exceeded;
    return full ? failure_of(code) : 0;
}

int truncate_to(host_handle file, long length)
{
    LARGE_INTEGER end;
    end.QuadPart = length;
    return SetFilePointerEx(handle_of(file), end, nullptr, FILE_BEGIN) && SetEndOfFile(handle_of(file)) ? 0 : failure();
}

// ---- Replacing and naming ---------------------------------------------------------

// Whether another program has the file at path open without delete sharing.
static bool held_open(const wchar_t* path)
{
    HANDLE file = open_wide(path, DELETE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

// A replace or removal of a (and b) refused with code, as what it is: the
// system says "access denied" for a file another program holds, and only a
// look tells that from a refusal of the rights.
static DWORD refusal(DWORD code, const wchar_t* a, const wchar_t* b)
{
    if (code == ERROR_ACCESS_DENIED && (held_open(a) || (b != nullptr && held_open(b)))) return ERROR_SHARING_VIOLATION;
    return code;
}

// Whether a call refused with code is tried again, *waited ms into the
// wait: an antivirus, the search indexer or a sync client opens a new file for
// a moment, and a replace or removal that waits a little gets through. A file
// open at all cannot be replaced, nor a name deleted while its file is open
// taken, both "access denied": a holder that shares everything (another run
// looking at the file before it takes the save's lock) is seen by no look, so
// that refusal is tried again too, for less time, as it may be the rights'.
static bool wait_for_holder(DWORD code, DWORD* waited)
{
    bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    DWORD patience = held ? holder_patience_ms : code == ERROR_ACCESS_DENIED ? unseen_patience_ms : 0;
    if (*waited >= patience) return false;
    Sleep(holder_step_ms);
    *waited += holder_step_ms;
    return true;
}

// A file still held after the wait is EBUSY: no write in place takes its
// turn, the user is told.
int replace(file_place from, file_place to)
{
    if (!wide_path(from.name, wide_a) || !wide_path(to.name, wide_b)) return failure_of(ERROR_INVALID_NAME);
    for (DWORD waited = 0; !MoveFileExW(wide_a, wide_b, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);) {
        DWORD code = refusal(GetLastError(), wide_a, wide_b);
        if (!wait_for_holder(code, &waited)) return failure_of(code);
    }
    return 0;
}

// MoveFileExW's write-through has made the replace last already.
void flush_directory(file_place)
{
}

// A hard link, where NTFS has them; FAT and exFAT refuse it.
int second_name(file_place file, file_place name)
{
    if (!wide_path(file.name, wide_a) || !wide_path(name.name, wide_b)) return failure_of(ERROR_INVALID_NAME);
    return CreateHardLinkW(wide_b, wide_a, nullptr) ? 0 : failure();
}

int remove_file(file_place place)
{
    if (!wide_path(place.name, wide_a)) return failure_of(ERROR_INVALID_NAME);
    for (DWORD waited = 0; !DeleteFileW(wide_a);) {
        DWORD code = refusal(GetLastError(), wide_a, nullptr);
        if (!wait_for_holder(code, &waited)) return failure_of(code);
    }
    return 0;
}

// The folder's names through FindFirstFileW, the first one kept for the
// first next_listed.
int start_listing(file_place place)
{
    end_listing();
    long start = last_component(place.name);
    char pattern[path_size];
    int length = std::snprintf(pattern, sizeof pattern, "%.*s*", static_cast<int>(start), place.name);
    if (length < 0 || length >= static_cast<int>(sizeof pattern) || !wide_path(pattern, wide_a))
        return failure_of(ERROR_INVALID_NAME);
    listing = FindFirstFileW(wide_a, &listed);
    listed_waiting = listing != INVALID_HANDLE_VALUE;
    return listed_waiting ? 0 : failure();
}

const char* next_listed()
{
    if (listing == INVALID_HANDLE_VALUE) return nullptr;
    if (!listed_waiting && !FindNextFileW(listing, &listed)) return nullptr;
    listed_waiting = false;
    int bytes = utf8_from_wide(listed.cFileName, static_cast<int>(std::wcslen(listed.cFileName)), listed_name,
                               sizeof listed_name - 1);
    listed_name[bytes > 0 ? bytes : 0] = 0;
    return listed_name;
}

void end_listing()
{
    if (listing != INVALID_HANDLE_VALUE) FindClose(listing);
    listing = INVALID_HANDLE_VALUE;
}

// Opened with no sharing, which fails while its maker (or anyone) has it
// open; it goes when this handle closes.
int remove_if_abandoned(file_place place)
{
    if (!wide_path(place.name, wide_a)) return failure_of(ERROR_INVALID_NAME);
    HANDLE file = CreateFileW(wide_a, DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure();
    BY_HANDLE_FILE_INFORMATION about;
    DWORD odd = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    bool plain = GetFileInformationByHandle(file, &about) && (about.dwFileAttributes & odd) == 0 &&
                 about.nNumberOfLinks == 1;
    FILE_DISPOSITION_INFO gone = {TRUE};
    int error = !plain ? fail_with(EBUSY)
                       : SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone) ? 0 : failure();
    CloseHandle(file);
    return error;
}

// ---- The file being edited --------------------------------------------------------------

// Through a second handle, from the start: the first stays open and locked.
FILE* stream_from_start(host_handle file)
{
    HANDLE process = GetCurrentProcess();
    HANDLE copy;
    if (!DuplicateHandle(process, handle_of(file), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return nullptr;
    LARGE_INTEGER start = {};
    int fd = SetFilePointerEx(copy, start, nullptr, FILE_BEGIN) ? _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY) : -1;
    if (fd < 0) {
        CloseHandle(copy);
        return nullptr;
    }
    FILE* stream = _fdopen(fd, "rb");
    if (stream == nullptr) _close(fd);
    return stream;
}

// Windows' locks keep everyone else off the bytes they cover, and the
// simulation must still read the file: the lock is on one byte far past any
// data file's end, which another editor asks for in the same way.
// A file server may refuse the far offset: that is told, not taken as no
// other editor.
// A set's shared lock on the byte meets an editor's and no other set's.
int lock_against_editors(host_handle file, bool shared)
{
    OVERLAPPED at = {};
    at.OffsetHigh = editors_byte_high;
    DWORD how = shared ? LOCKFILE_FAIL_IMMEDIATELY : LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    bool locked = LockFileEx(handle_of(file), how, 0, 1, 0, &at);
    DWORD code = locked ? ERROR_SUCCESS : GetLastError();
    int error = lock_outcome(locked, code);
    return error == 0 ? 0 : failure_as(code, error);
}

void unlock_against_editors(host_handle file)
{
    OVERLAPPED at = {};
    at.OffsetHigh = editors_byte_high;
    UnlockFileEx(handle_of(file), 0, 1, 0, &at);
}

// A byte-range lock does not say whose it is.
long editor_holding(host_handle, char* name, int)
{
    name[0] = 0;
    return 0;
}

// Only a lock of another's on the same byte is another editor; a file
// server's or a file system's refusal of the lock is said as what it is.
int lock_outcome(bool locked, unsigned long code)
{
    if (locked) return 0;
    return code == ERROR_LOCK_VIOLATION ? EAGAIN : errno_of(code);
}

// A mutex named after the full name of the file's folder: the held file is
// let go before its replace, so no lock on it could last until then.
int try_save_lock(const char* path, host_handle* lock)
{
    if (!wide_path(path, wide_a)) return failure_of(ERROR_INVALID_NAME);
    wchar_t* leaf = nullptr;
    DWORD length = GetFullPathNameW(wide_a, wide_path_size, wide_b, &leaf);
    if (length == 0 || length >= wide_path_size) return failure();
    if (leaf != nullptr) length = static_cast<DWORD>(leaf - wide_b);
    CharLowerBuffW(wide_b, length); // the same file whatever the case of its name
    unsigned long long hash = 14695981039346656037ull;
    for (DWORD k = 0; k < length; k++) hash = (hash ^ wide_b[k]) * 1099511628211ull;
    wchar_t name[64];
    swprintf(name, 64, L"Local\\vormix1-save-%016llx", hash);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) return failure();
    DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        *lock = reinterpret_cast<host_handle>(mutex);
        return 0;
    }
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT ? EWOULDBLOCK : failure();
}

void release_save_lock(host_handle lock)
{
    ReleaseMutex(handle_of(lock));
    CloseHandle(handle_of(lock));
}

int last_error_as_errno()
{
    return failure();
}

// ---- Random names and the rescue files' directory ----------------------------------------

unsigned long long fresh_seed()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>(now.QuadPart) ^ GetTickCount64() << 20 ^
           static_cast<unsigned long long>(GetCurrentProcessId()) << 40;
}

// %TEMP% (GetTempPathW), with its closing backslash. It is the user's own:
// only its owner reads it.
void find_rescue_directory(char* prefix, int size)
{
    wchar_t directory[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    int bytes = length == 0 || length > MAX_PATH ? -1 : utf8_from_wide(directory, static_cast<int>(length), prefix, size - 1);
    prefix[bytes > 0 ? bytes : 0] = 0;
}

bool out_of_room(int error)
{
    return error == ENOSPC;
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
    case EBUSY: return "EBUSY";
    case EAGAIN: return "EAGAIN";
    case ECANCELED: return "ECANCELED";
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
