// The Windows terminal's own: the code page of text to a pipe or file, and
// what was written while no console and no file took it (the GUI program
// started from Explorer), for the window to show.
#pragma once

#include <wchar.h>

// The code page of the text to a pipe or file (65001, CP_UTF8: the bytes as
// they are): choice (VORMIX1_ENCODING: utf-8, oem, ansi; nullptr or another:
// none) first; else a pipe's reader decodes with the console's output code
// page (console_page; 0: the process has no console), a file is UTF-8.
unsigned output_code_page(const wchar_t* choice, bool pipe, unsigned console_page, unsigned oem, unsigned ansi);

// The text written since the last box that nothing showed, as a message box
// shows it (NUL-terminated, kept until the next call), and counted as shown;
// nullptr when there is none.
const wchar_t* terminal_unseen_text();
