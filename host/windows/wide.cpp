// The UTF-8 and UTF-16 conversions of the Windows host files, and long paths
// given the prefix that lets Windows take them whole.
#include "host/windows/wide.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

static wchar_t full_path[wide_path_size]; // a long path made absolute, on its way to its prefix

// MB_ERR_INVALID_CHARS: a malformed name must fail, not open another file.
int wide_from_utf8(const char* text, int length, wchar_t* wide, int size)
{
    if (length == 0) return 0;
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, wide, size);
    return units > 0 ? units : -1;
}

int utf8_from_wide(const wchar_t* wide, int length, char* text, int size)
{
    if (length == 0) return 0;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, text, size, nullptr, nullptr);
    return bytes > 0 ? bytes : -1;
}

// What counts is the length of the absolute path the system makes of it (a
// short relative name in a deep folder is long): below MAX_PATH less a short
// name's room, a path goes as it is typed, so that names such as NUL keep
// their usual meaning.
bool wide_path(const char* path, wchar_t* wide)
{
    int units = wide_from_utf8(path, static_cast<int>(std::strlen(path)), wide, wide_path_size - 1);
    if (units < 0) return false;
    wide[units] = 0;
    if (std::wcsncmp(wide, L"\\\\?\\", 4) == 0) return true;
    DWORD length = GetFullPathNameW(wide, wide_path_size, full_path, nullptr);
    if (length == 0 || length >= wide_path_size - 8) return false;
    if (length < MAX_PATH - 20) return true;
    bool unc = full_path[0] == L'\\' && full_path[1] == L'\\';
    std::wcscpy(wide, unc ? L"\\\\?\\UNC\\" : L"\\\\?\\");
    std::wcscat(wide, full_path + (unc ? 2 : 0));
    return true;
}
