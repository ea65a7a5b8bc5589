// The terminal on Windows: a console gets UTF-16 (WriteConsoleW), so Cyrillic
// reads right whatever its code page; a pipe or file gets the UTF-8 bytes,
// from an ending on waited for a bounded time; a console of the process's own
// (started from Explorer), or any console of a run that did not save, is
// shown again in a message box at the end.
#include "host/terminal.h"

#include <windows.h>

#include <atomic>

#include "host/wide_windows.h"

static char pending[4];          // the start of a UTF-8 character whose rest comes next
static int pending_length;       // bytes in pending
static char piece[520];          // pending and the next bytes, on their way to UTF-16
static wchar_t wide_piece[520];  // the same as UTF-16
static char kept[16384];         // what the console was given, for the box at the end
static int kept_length;          // bytes in kept
static int alone = -1;           // the console is the process's own: 1, not: 0, not yet asked: -1
static bool show_at_end;         // the run did not save: any console's text is shown at the end
static wchar_t kept_wide[16384]; // kept as UTF-16
static wchar_t message[32768];    // kept as the message box shows it

// A console the user selects text in (QuickEdit) holds every write until the
// selection ends, a pipe nobody reads holds it for ever. From an ending on,
// each write goes out from a thread of its own, and all of them together are
// waited for no longer than this; then the output is given up.
constexpr long ending_wait_milliseconds = 3000;
static std::atomic<bool> bounded;                // an ending began: writes wait at most wait_left
static std::atomic<long> wait_left{ending_wait_milliseconds}; // what is left of the ending's wait, in ms
static HANDLE out_handle;                        // the write of the thread: where to,
static bool out_console;                         // whether a console,
static char out_bytes[4096];                     // its bytes (a copy),
static int out_length;                           // their count,
static bool out_result;                          // and whether all went out

static bool is_console(HANDLE handle)
{
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Explorer (a file dropped on the .exe, "Open with") gives the process a new
// console that only it is attached to and that closes when it ends.
static bool console_alone()
{
    if (alone < 0) {
        DWORD processes[2];
        alone = GetConsoleProcessList(processes, 2) == 1 ? 1 : 0;
    }
    return alone == 1;
}

static void keep(const char* bytes, int length)
{
    int room = static_cast<int>(sizeof kept) - kept_length;
    if (length > room) length = room;
    for (int k = 0; k < length; k++) kept[kept_length++] = bytes[k];
}

// Where the last complete UTF-8 character of text ends.
static int complete_length(const char* text, int length)
{
    int start = length;
    while (start > 0 && length - start < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) start--;
    if (start == 0) return length;
    unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    int needs = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length - (start - 1) < needs ? start - 1 : length;
}

// A character cut between two writes waits in pending for its rest.
static void write_console(HANDLE console, const char* bytes, int length)
{
    while (length > 0) {
        int taken = length < 512 ? length : 512;
        for (int k = 0; k < pending_length; k++) piece[k] = pending[k];
        for (int k = 0; k < taken; k++) piece[pending_length + k] = bytes[k];
        int whole = pending_length + taken;
        int complete = complete_length(piece, whole);
        pending_length = whole - complete;
        for (int k = 0; k < pending_length; k++) pending[k] = piece[complete + k];
        int units = complete == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, piece, complete, wide_piece, 520);
        DWORD written;
        if (units > 0) WriteConsoleW(console, wide_piece, static_cast<DWORD>(units), &written, nullptr);
        bytes += taken;
        length -= taken;
    }
}

// False when not all of bytes went out to a pipe or file (or there is none).
static bool write_handle(HANDLE output, bool console, const char* bytes, int length)
{
    if (console) {
        write_console(output, bytes, length);
        return true;
    }
    while (length > 0 && output != nullptr && output != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (!WriteFile(output, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0) return false;
        bytes += written;
        length -= static_cast<int>(written);
    }
    return length == 0;
}

// The write a thread of its own does, from a copy that stays this thread's
// even when it is given up on.
static DWORD WINAPI write_in_thread(void*)
{
    out_result = write_handle(out_handle, out_console, out_bytes, out_length);
    return 0;
}

// A piece at a time, each waited for no longer than what is left.
static bool write_bounded(HANDLE output, bool console, const char* bytes, int length)
{
    while (length > 0 && wait_left > 0) {
        out_handle = output;
        out_console = console;
        out_length = length < static_cast<int>(sizeof out_bytes) ? length : static_cast<int>(sizeof out_bytes);
        for (int k = 0; k < out_length; k++) out_bytes[k] = bytes[k];
        HANDLE thread = CreateThread(nullptr, 0, write_in_thread, nullptr, 0, nullptr);
        if (thread == nullptr) return write_handle(output, console, bytes, length);
        DWORD start = GetTickCount();
        bool done = WaitForSingleObject(thread, static_cast<DWORD>(wait_left)) == WAIT_OBJECT_0;
        wait_left -= static_cast<long>(GetTickCount() - start);
        CloseHandle(thread);
        if (!done) wait_left = 0;             // the thread and its copy stay with that write
        if (!done || !out_result) return false;
        bytes += out_length;
        length -= out_length;
    }
    return length == 0;
}

static bool write_standard(DWORD which, const char* bytes, int length)
{
    HANDLE output = GetStdHandle(which);
    bool console = is_console(output);
    if (console) keep(bytes, length); // shown at the end where the console goes with the run
    return bounded ? write_bounded(output, console, bytes, length) : write_handle(output, console, bytes, length);
}

// Unbuffered, as on POSIX: a rescue from a crash may print.
bool terminal_write(const char* bytes, int length)
{
    return write_standard(STD_OUTPUT_HANDLE, bytes, length);
}

void terminal_write_error(const char* bytes, int length)
{
    write_standard(STD_ERROR_HANDLE, bytes, length);
}

void terminal_writes_bounded(bool ending)
{
    if (!ending) wait_left = ending_wait_milliseconds;
    bounded = ending;
}

// The wide command line and the console's UTF-16 carry every character.
terminal_charset terminal_text_charset()
{
    return charset_utf8;
}

// The console's own keys, Ctrl+C among them as on POSIX (processed input off
// while waiting); keys without a character (Shift, arrows) are passed over.
int terminal_read_key(char* bytes, int size)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (!is_console(input)) return 0;
    GetConsoleMode(input, &mode);
    SetConsoleMode(input, mode & ~ENABLE_PROCESSED_INPUT);
    wchar_t character[2] = {0, 0};
    int count = 0;
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) break;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
        if (c == 0) continue;
        character[count++] = c;
        if (count == 1 && c >= 0xD800 && c < 0xDC00) continue; // the second half comes next
        break;
    }
    SetConsoleMode(input, mode);
    int length = count == 0 ? -1 : utf8_from_wide(character, count, bytes, size - 1);
    if (length <= 0) return 0;
    bytes[length] = 0;
    return length;
}

void terminal_sleep(int milliseconds)
{
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

// The console text goes through the standard handles, never through a C file
// number that a file could take: nothing to reopen.
void keep_standard_streams_open()
{
}

// The text as a message box shows it: no BEL, lines in CR LF, no blank start.
static int kept_as_message()
{
    int units = MultiByteToWideChar(CP_UTF8, 0, kept, kept_length, kept_wide, 16383);
    int out = 0;
    for (int k = 0; k < units; k++) {
        wchar_t c = kept_wide[k];
        if (c == L'\a' || c == L'\r' || (c == L'\n' && out == 0)) continue;
        if (c == L'\n') message[out++] = L'\r';
        message[out++] = c;
    }
    message[out] = 0;
    return out;
}

void terminal_show_at_end()
{
    show_at_end = true;
}

// Explorer's console closes with the process, and a batch file's console
// closes with the batch: a run that did not save says so in a box that waits.
void terminal_end_of_run()
{
    if (!console_alone() && !show_at_end) return;
    if (kept_length == 0 || kept_as_message() == 0) return;
    MessageBoxW(nullptr, message, L"vormix1", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST);
    kept_length = 0;
}

// The window is the editor's screen here; the console is never taken.
void terminal_give_back()
{
}

// The box of a run that did not save is this file's own (terminal_end_of_run).
bool terminal_unseen()
{
    return false;
}

bool terminal_absent()
{
    return console_alone();
}
