// Text at the Windows calls: the program's UTF-8 as the UTF-16 that every
// Win32 call takes and gives, and a path in the form that lifts the old
// 260-character limit when it is long.
#pragma once

#include <wchar.h>

constexpr int wide_path_size = 32768; // the longest path Windows takes, with its NUL

// length bytes of UTF-8 as UTF-16 into wide (size units), or the other way
// round into text (size bytes); the units or bytes written, no NUL added; -1
// when they do not fit or the text is malformed.
int wide_from_utf8(const char* text, int length, wchar_t* wide, int size);
int utf8_from_wide(const wchar_t* wide, int length, char* text, int size);

// A NUL-terminated UTF-8 path as Windows takes it into wide (wide_path_size
// units): as it is when short, else absolute with the \\?\ prefix; false
// when it cannot be converted.
bool wide_path(const char* path, wchar_t* wide);

// The last Win32 error as the errno value the save knows, kept so that the
// notice can name it in the system's words (host/windows/file.cpp).
int last_error_as_errno();
