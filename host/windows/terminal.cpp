// The terminal on Windows: a console gets UTF-16 (WriteConsoleW), so Cyrillic
// reads right whatever its code page; a pipe gets the code page its reader
// decodes with (the console's), a file UTF-8, unless VORMIX1_ENCODING says;
// from an ending on each write is waited for a bounded time; a console of the
// process's own (started from Explorer), no console at all (the GUI
// vormix1.exe from Explorer), or any console of a run that did not save, is
// shown again in a message box.
#include "host/ending.h"
#include "host/terminal.h"

#include <windows.h>

#include <atomic>

#include "host/windows/terminal.h"
#include "host/windows/wide.h"

static char pending[2][4];       // per stream, the start of a UTF-8 character whose rest comes next
static int pending_length[2];    // bytes in pending
static char piece[520];          // pending and the next bytes, on their way to UTF-16
static wchar_t wide_piece[520];  // the same as UTF-16
static char encoded[2080];       // wide_piece in a code page's bytes
static char kept[16384];         // what the console was given, for the box at the end
static int kept_length;          // bytes in kept
static int kept_shown;           // bytes of kept a box showed already
static bool kept_unseen;         // some of kept went to no console and no file
static int alone = -1;           // the console is the process's own or none: 1, not: 0, not yet asked: -1
static bool show_at_end;         // the run did not save: any console's text is shown at the end
static wchar_t kept_wide[16384]; // kept as UTF-16
static wchar_t message[32768];    // kept as the message box shows it

// A console the user selects text in (QuickEdit) holds every write until the
// selection ends, a pipe nobody reads holds it for ever. From an ending on,
// each write goes out from a thread of its own, and all of them together are
// waited for no longer than this; then the output is given up.
static int out_stream;                           // the write of the thread: of which stream,
static HANDLE out_handle;                        // where to,
static bool out_console;                         // whether a console,
static char out_bytes[4096];                     // its bytes (a copy),
static int out_length;                           // their count,
static bool out_result;                          // and whether all went out

static bool is_console(HANDLE handle)
{
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

static bool is_handle(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Explorer (a file dropped on the .exe, "Open with") gives a console program a
// new console that only it is attached to and that closes when it ends, and a
// GUI program neither a console nor standard handles. A program with no
// console but its output redirected (a service, a build job) writes there.
static bool console_alone()
{
    if (alone < 0) {
        DWORD processes[2];
        DWORD attached = GetConsoleProcessList(processes, 2);
        alone = attached == 1 || (attached == 0 && !is_handle(GetStdHandle(STD_OUTPUT_HANDLE))) ? 1 : 0;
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

static bool write_bytes(HANDLE output, const char* bytes, int length)
{
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(output, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0) return false;
        bytes += written;
        length -= static_cast<int>(written);
    }
    return true;
}

// Up to 512 bytes with the stream's pending start before them as UTF-16 in
// wide_piece; a character cut between two writes waits in pending for its rest.
static int wide_of(int stream, const char* bytes, int taken)
{
    for (int k = 0; k < pending_length[stream]; k++) piece[k] = pending[stream][k];
    for (int k = 0; k < taken; k++) piece[pending_length[stream] + k] = bytes[k];
    int whole = pending_length[stream] + taken;
    int complete = complete_length(piece, whole);
    pending_length[stream] = whole - complete;
    for (int k = 0; k < pending_length[stream]; k++) pending[stream][k] = piece[complete + k];
    return complete == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, piece, complete, wide_piece, 520);
}

// To a console as UTF-16, elsewhere in the code page's bytes; a character
// the code page lacks goes out as its best fit or '?'.
static bool write_converted(int stream, HANDLE output, bool console, unsigned page, const char* bytes, int length)
{
    while (length > 0) {
        int taken = length < 512 ? length : 512;
        int units = wide_of(stream, bytes, taken);
        DWORD written;
        if (console && units > 0) WriteConsoleW(output, wide_piece, static_cast<DWORD>(units), &written, nullptr);
        int n = console || units == 0 ? 0 : WideCharToMultiByte(page, 0, wide_piece, units, encoded, sizeof encoded, nullptr, nullptr);
        if (n > 0 && !write_bytes(output, encoded, n)) return false;
        bytes += taken;
        length -= taken;
    }
    return true;
}

unsigned output_code_page(const wchar_t* choice, bool pipe, unsigned console_page, unsigned oem, unsigned ansi)
{
    if (choice != nullptr && lstrcmpiW(choice, L"utf-8") == 0) return CP_UTF8;
    if (choice != nullptr && lstrcmpiW(choice, L"oem") == 0) return oem;
    if (choice != nullptr && lstrcmpiW(choice, L"ansi") == 0) return ansi;
    return pipe && console_page != 0 ? console_page : CP_UTF8;
}

// Asked at each write: another program on the console may change its code page (chcp).
static unsigned code_page_of(HANDLE output)
{
    wchar_t choice[16];
    DWORD length = GetEnvironmentVariableW(L"VORMIX1_ENCODING", choice, 16);
    return output_code_page(length > 0 && length < 16 ? choice : nullptr, GetFileType(output) == FILE_TYPE_PIPE,
                            GetConsoleOutputCP(), GetOEMCP(), GetACP());
}

// False when not all of bytes went out to a pipe or file.
static bool write_handle(int stream, HANDLE output, bool console, const char* bytes, int length)
{
    if (console) return write_converted(stream, output, true, CP_UTF8, bytes, length);
    unsigned page = code_page_of(output);
    if (page == CP_UTF8) return write_bytes(output, bytes, length);
    return write_converted(stream, output, false, page, bytes, length);
}

// The write a thread of its own does, from a copy that stays this thread's
// even when it is given up on.
static DWORD WINAPI write_in_thread(void*)
{
    out_result = write_handle(out_stream, out_handle, out_console, out_bytes, out_length);
    return 0;
}

// A piece at a time, each waited for no longer than what is left.
static bool write_bounded(int stream, HANDLE output, bool console, const char* bytes, int length)
{
    while (length > 0 && ending_wait_left() > 0) {
        out_stream = stream;
        out_handle = output;
        out_console = console;
        out_length = length < static_cast<int>(sizeof out_bytes) ? length : static_cast<int>(sizeof out_bytes);
        for (int k = 0; k < out_length; k++) out_bytes[k] = bytes[k];
        HANDLE thread = CreateThread(nullptr, 0, write_in_thread, nullptr, 0, nullptr);
        if (thread == nullptr) return write_handle(stream, output, console, bytes, length);
        DWORD start = GetTickCount();
        bool done = WaitForSingleObject(thread, static_cast<DWORD>(ending_wait_left())) == WAIT_OBJECT_0;
        spend_ending_wait(static_cast<int>(GetTickCount() - start));
        CloseHandle(thread);
        if (!done) spend_ending_wait(ending_wait_left()); // the thread and its copy stay with that write
        if (!done || !out_result) return false;
        bytes += out_length;
        length -= out_length;
    }
    return length == 0;
}

// What has nowhere to go (no console, no file: the GUI program from
// Explorer) waits for a box.
static bool write_standard(DWORD which, const char* bytes, int length)
{
    HANDLE output = GetStdHandle(which);
    int stream = which == STD_OUTPUT_HANDLE ? 0 : 1;
    bool console = is_console(output);
    if (console || !is_handle(output)) keep(bytes, length); // shown at the end where the console goes with the run
    if (!console && !is_handle(output)) {
        kept_unseen = true;
        return true;
    }
    return writes_bounded() ? write_bounded(stream, output, console, bytes, length)
                   : write_handle(stream, output, console, bytes, length);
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
// number that a file could take: nothing to reopen. The GUI program started
// from cmd or PowerShell takes their console: its code page is what a pipe's
// reader decodes with, and what they did not redirect is written there (never
// read: cmd may read its prompt there meanwhile). A console program has its
// console already, and the attach fails.
void keep_standard_streams_open()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    DWORD streams[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : streams) {
        if (is_handle(GetStdHandle(which))) continue;
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (is_handle(console)) SetStdHandle(which, console);
    }
}

// The text as a message box shows it: no BEL, lines in CR LF, no blank start.
static int kept_as_message()
{
    int units = MultiByteToWideChar(CP_UTF8, 0, kept + kept_shown, kept_length - kept_shown, kept_wide, 16383);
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
    if (kept_length == kept_shown || kept_as_message() == 0) return;
    MessageBoxW(nullptr, message, L"vormix1", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST);
    kept_length = kept_shown = 0;
}

const wchar_t* terminal_unseen_text()
{
    if (!kept_unseen || kept_length == kept_shown || kept_as_message() == 0) return nullptr;
    kept_shown = kept_length;
    kept_unseen = false;
    return message;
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

bool terminal_editing_offered()
{
    return false;
}

bool terminal_absent()
{
    return console_alone();
}
