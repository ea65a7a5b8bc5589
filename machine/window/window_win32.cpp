// The Win32 window, the display's back end on Windows: the shown page drawn into a resizable
// window, the keys typed into it, and the session's end (log-off, shut-down)
// while editing. The only file of the program that draws or reads keys by Win32.
#include <windows.h>
#include <windowsx.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "host/signals.h"
#include "host/windows/terminal.h"
#include "host/windows/wide.h"
#include "machine/backend.h"
#include "machine/cp866.h"
#include "machine/graphics.h"
#include "machine/key_translation.h"
#include "machine/window/key_translation_windows.h"
#include "machine/events.h"
#include "machine/keys.h"
#include "machine/window/window.h"
#include "machine/messages.h"

constexpr int band_rows = 32;                 // picture rows drawn at a time
constexpr int most_chars_per_key = 4;         // UTF-16 units of WM_CHAR taken with one key
const wchar_t* const class_name = L"vormix1";

static HWND window;                           // open while graphics is on
static bool class_registered;                 // the window class exists
static bool full_screen;                      // Alt+Enter took the whole monitor
static WINDOWPLACEMENT placement_before;      // where the window stood before full screen
static std::vector<uint32_t> band;            // band_rows rows of a block of the picture, 0x00RRGGBB
static uint32_t ega_pixels[16];               // the 16 colours as 0x00RRGGBB
static int wheel_rest;                        // the wheel's turn short of a whole notch

// ---- Ending the run -----------------------------------------------------------------------------

// The run cannot go on while the user edits: the values are rescued before
// the process ends; after the save the run ends with the save's status.
[[noreturn]] static void end_keeping_values(const char* reason)
{
    end_if_saved();
    if (!claim_the_end()) wait_for_the_end();
    end_unsaved(reason);
}

// ---- Picture ----------------------------------------------------------------------------------

static void paint_bars(HDC dc, int w, int h, const picture_rect& p)
{
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT bars[4] = {{0, 0, w, p.y}, {0, p.y + p.h, w, h}, {0, p.y, p.x, p.y + p.h}, {p.x + p.w, p.y, w, p.y + p.h}};
    for (const RECT& bar : bars)
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
}

// Picture columns [x0, x1) of rows [y0, y1), made a band of rows at a time.
static void draw_block(HDC dc, const uint8_t* page, int x0, int x1, int y0, int y1)
{
    band.resize(static_cast<size_t>(x1 - x0) * band_rows);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = x1 - x0;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    for (int y = y0; y < y1; y += band_rows) {
        int rows = y1 - y < band_rows ? y1 - y : band_rows;
        smooth_sampled(page, ega_pixels, x0, x1, y, y + rows, band.data(), x1 - x0);
        info.bmiHeader.biHeight = -rows;       // top row first
        const picture_rect& picture = sampled_picture();
        SetDIBitsToDevice(dc, picture.x + x0, picture.y + y, x1 - x0, rows, 0, 0, 0, rows, band.data(), &info,
                          DIB_RGB_COLORS);
        window_pixels_sent += static_cast<unsigned long>(x1 - x0) * rows;
    }
}

// Shows the visual page: whole-pixel enlargement, then one smooth shrink to
// the 4:3 picture, black bars around it; only what changed unless whole.
static void draw_on(HDC dc, const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    RECT client;
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return;
    if (prepare_samples(client.right, client.bottom) || whole) {
        const picture_rect& picture = sampled_picture();
        paint_bars(dc, client.right, client.bottom, picture);
        draw_block(dc, page, 0, picture.w, 0, picture.h);
        return;
    }
    picture_rect reached[most_changed_rects];
    int n = reached_rects(rects, count, 0, reached);
    for (const picture_rect* r = reached; r < reached + n; r++)
        draw_block(dc, page, r->x, r->x + r->w, r->y, r->y + r->h);
}

// On the window's own DC; a WM_PAINT draws on the one it is answered with.
static void draw_page(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    HDC dc = GetDC(window);
    if (dc == nullptr) return;
    draw_on(dc, page, rects, count, whole);
    ReleaseDC(window, dc);
}

// Alt+Enter: the whole monitor without a frame, and back to where it stood.
static void toggle_full_screen()
{
    LONG style = GetWindowLongW(window, GWL_STYLE);
    if (!full_screen) {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        placement_before.length = sizeof placement_before;
        if (!GetWindowPlacement(window, &placement_before) ||
            !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        SetWindowLongW(window, GWL_STYLE, style & ~WS_OVERLAPPEDWINDOW);
        const RECT& r = monitor.rcMonitor;
        SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongW(window, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
        SetWindowPlacement(window, &placement_before);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    full_screen = !full_screen;
    InvalidateRect(window, nullptr, FALSE);
}

// ---- Keys ----------------------------------------------------------------------------------------

static bool down(int virtual_key)
{
    return GetKeyState(virtual_key) & 0x8000;
}

// The right Alt of a layout with AltGr comes with a left Ctrl Windows adds;
// that one is no Ctrl of the user's.
static int key_modifiers()
{
    int modifiers = 0;
    bool alt_graph = down(VK_RMENU);
    if (down(VK_SHIFT)) modifiers |= key_shift;
    if (down(VK_RCONTROL) || (down(VK_LCONTROL) && !alt_graph)) modifiers |= key_ctrl;
    if (down(VK_LMENU)) modifiers |= key_alt;
    if (alt_graph) modifiers |= key_alt_graph;
    return modifiers;
}

// The WM_CHAR (or WM_SYSCHAR) that TranslateMessage made of the key press just
// before it in the queue: a character, or a surrogate pair.
static int chars_of_key(UINT char_message, wchar_t* units)
{
    int count = 0;
    MSG next;
    while (count < 2 && PeekMessageW(&next, window, char_message, char_message, PM_REMOVE)) {
        units[count++] = static_cast<wchar_t>(next.wParam);
        if (units[0] < 0xD800 || units[0] >= 0xDC00) break;
    }
    return count;
}

static void take_key(const MSG& message)
{
    int scan = (message.lParam >> 16) & 0xFF;
    bool extended = (message.lParam >> 24) & 1;
    int usage = usage_of_scan_code(scan, extended);
    int modifiers = key_modifiers();
    TranslateMessage(&message);
    wchar_t units[most_chars_per_key];
    int count = chars_of_key(message.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, units);
    if (toggles_full_screen(usage, modifiers)) {
        toggle_full_screen();
        return;
    }
    char text[4 * most_chars_per_key + 1];
    key_text_from_utf16(units, count, text, sizeof text);
    window_take_key(usage, modifiers, text);
}

// A character with no key press before it in the queue.
static void take_char(const MSG& message)
{
    wchar_t unit = static_cast<wchar_t>(message.wParam);
    char text[8];
    key_text_from_utf16(&unit, 1, text, sizeof text);
    key_backlog_hold_text(text);
}

// Alt+F4 is the window's own: Windows makes a close of it, which is one Esc.
static bool closes_window(const MSG& message)
{
    return message.message == WM_SYSKEYDOWN && message.wParam == VK_F4 && !down(VK_CONTROL);
}

// Key messages are the program's and stop here: handed on, F10 and Alt would
// open the window's menu and hold the keys that follow.
static void take_message(const MSG& message)
{
    if (message.message == WM_QUIT) end_keeping_values(termination_reason()); // the thread told to end: no more keys
    bool ours = message.hwnd == window;
    if (ours && (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) && !closes_window(message)) {
        take_key(message);
        return;
    }
    if (ours && message.message == WM_CHAR) {
        take_char(message);
        return;
    }
    if (ours && (message.message == WM_SYSKEYUP || message.message == WM_SYSCHAR)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// A display is always there: its failure is the one told.
static bool display_there()
{
    return true;
}

static void message_beep()
{
    MessageBeep(MB_OK);
}

// ---- The clipboard (CF_UNICODETEXT); Windows has no primary selection -------------------------

static int clipboard_units(bool primary, char* text, int size)
{
    std::vector<char> utf8(1, 0);
    if (!primary && OpenClipboard(window)) {
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        const wchar_t* units = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
        if (units != nullptr) {
            int n = WideCharToMultiByte(CP_UTF8, 0, units, -1, nullptr, 0, nullptr, nullptr);
            if (n > 0) {
                utf8.resize(n);
                WideCharToMultiByte(CP_UTF8, 0, units, -1, utf8.data(), n, nullptr, nullptr);
            }
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    return copy_utf8(utf8.data(), text, size);
}

static void put_clipboard_units(const char* text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0 || !OpenClipboard(window)) return;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(wchar_t) * n);
    wchar_t* units = memory != nullptr ? static_cast<wchar_t*>(GlobalLock(memory)) : nullptr;
    if (units != nullptr) {
        MultiByteToWideChar(CP_UTF8, 0, text, -1, units, n);
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory); // else the system's now
    } else if (memory != nullptr) {
        GlobalFree(memory);
    }
    CloseClipboard();
}

// ---- The window --------------------------------------------------------------------------------

static void paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc != nullptr) { // whatever was covered comes back whole, taken as presented
        page_to_present p = take_page_to_present(GetTickCount());
        draw_on(dc, p.page, p.rects, p.count, true);
    }
    EndPaint(window, &ps);
}

// Windows' required handler of the window's messages.
static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (hwnd != window) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
    case WM_CLOSE:                            // closing asks, as Esc does, whether to end
        key_backlog_hold(key_close);
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:                       // every pixel is painted by draw_on
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:                    // the second press of a double click
        window_take_click(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), message == WM_LBUTTONDBLCLK ? 2 : 1);
        return 0;
    case WM_MOUSEWHEEL:
        wheel_rest += GET_WHEEL_DELTA_WPARAM(wparam);
        window_take_wheel(wheel_rest / WHEEL_DELTA);
        wheel_rest %= WHEEL_DELTA;
        return 0;
    case WM_SIZE:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_DPICHANGED: {                     // per monitor aware by the .exe's manifest: the size Windows suggests
        const RECT* r = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wparam) end_keeping_values(termination_reason()); // log-off, shut-down: before Windows ends the process
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

static bool register_class()
{
    if (class_registered) return true;
    WNDCLASSEXW c = {};
    c.cbSize = sizeof c;
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = window_procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.hIcon = LoadIconW(c.hInstance, MAKEINTRESOURCEW(1)); // the .exe's own (vormix1.rc); none: Windows' default
    c.lpszClassName = class_name;
    class_registered = RegisterClassExW(&c) != 0;
    return class_registered;
}

// The windows of this class with the title asked for: those of other runs over the same file.
static BOOL CALLBACK count_same(HWND other, LPARAM context)
{
    auto* same = reinterpret_cast<std::pair<const wchar_t*, int>*>(context);
    wchar_t name[64] = L"", text[512] = L"";
    GetClassNameW(other, name, 64);
    GetWindowTextW(other, text, 512);
    if (std::wcscmp(name, class_name) == 0 && std::wcscmp(text, same->first) == 0) same->second++;
    return TRUE;
}

// The first size as on Linux: from the work area (the monitor less the task
// bar) of the monitor the mouse pointer is on, where Explorer or the Start
// menu was just clicked; the frame added around it, centred, and stepped by
// a caption's height past windows of other runs over the same file.
static HWND create_window()
{
    POINT pointer = {0, 0};
    GetCursorPos(&pointer);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    monitor.rcWork = {0, 0, 1024, 768};
    GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    int w, h;
    initial_window_size(area.right - area.left, area.bottom - area.top, &w, &h);
    RECT outer = {0, 0, w, h};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const char* title = window_title();
    std::vector<wchar_t> wide(std::strlen(title) + 1, 0);
    int units = wide_from_utf8(title, static_cast<int>(std::strlen(title)), wide.data(), static_cast<int>(wide.size()) - 1);
    wide[units > 0 ? units : 0] = 0;
    const wchar_t* shown = units > 0 ? wide.data() : L"vormix1";
    std::pair<const wchar_t*, int> same = {shown, 0};
    EnumWindows(count_same, reinterpret_cast<LPARAM>(&same));
    int x, y;
    initial_window_position(area.left, area.top, area.right, area.bottom, outer.right - outer.left,
                            outer.bottom - outer.top, same.second,
                            GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME), &x, &y);
    return CreateWindowExW(0, class_name, shown, WS_OVERLAPPEDWINDOW, x, y, outer.right - outer.left,
                           outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A one-line CP866 reason from the system's text for the last error.
static void reason_from_system(char* reason, int size)
{
    DWORD error = GetLastError();
    wchar_t text[256];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  256, nullptr);
    int n = 0;
    for (DWORD k = 0; k < length && n < size - 1; k++) {
        int b = text[k] < 0x20 ? -1 : cp866_from_unicode(static_cast<char16_t>(text[k]));
        reason[n++] = static_cast<char>(b < 0 ? ' ' : b);
    }
    while (n > 0 && reason[n - 1] == ' ') n--;
    reason[n] = 0;
    if (n == 0) std::snprintf(reason, size, "Windows %lu", static_cast<unsigned long>(error));
}

// What the run said before its window opened that no console showed (the
// GUI program from Explorer: a file another editor holds, one unreadable),
// over the window, as a console's notice is read before the editing.
static void show_unseen_notices()
{
    const wchar_t* text = terminal_unseen_text();
    if (text != nullptr) MessageBoxW(window, text, L"vormix1", MB_OK | MB_ICONWARNING);
}

// ---- Open, close, events -----------------------------------------------------------------------

// 0 and 1 stand for the hardware's default rate, which the DC does not tell.
static int vertical_refresh()
{
    HDC dc = GetDC(window);
    int refresh = dc != nullptr ? GetDeviceCaps(dc, VREFRESH) : 0;
    if (dc != nullptr) ReleaseDC(window, dc);
    return refresh > 1 ? refresh : 0;
}

static uint32_t tick_count()
{
    return GetTickCount();
}

static int16_t open_window(const display_request&, char* reason, int size)
{
    block_ending_signals();
    for (int c = 0; c < 16; c++)
        ega_pixels[c] = static_cast<uint32_t>(ega_palette[c][0]) << 16 | ega_palette[c][1] << 8 | ega_palette[c][2];
    // Guarded before the window shows, so nothing can find it unguarded.
    start_guarding_edits();
    window = register_class() ? create_window() : nullptr;
    if (window == nullptr) {
        reason_from_system(reason, size);
        stop_guarding_edits();
        restore_signal_mask();
        return window_unavailable;
    }
    full_screen = false;
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    show_unseen_notices();
    return 0;
}

// From here until the run ends the session's end waits, so the save and its
// messages are never cut short.
static void close_window()
{
    stop_guarding_edits();
    HWND closing = window;
    window = nullptr;
    DestroyWindow(closing);
    band = std::vector<uint32_t>();
    window_closed();
}

// Blocks in GetMessage, using no processor time. A queue that fails (-1) will
// bring no key again: the run ends with the values kept, as for a lost display.
static void get_message()
{
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) == -1) {
        static char reason[160];              // end_unsaved keeps it to the process's end
        int n = std::snprintf(reason, sizeof reason, "%s", message_text(msg_window_no_messages));
        reason_from_system(reason + n, static_cast<int>(sizeof reason) - n);
        end_keeping_values(reason);
    }
    take_message(message);                    // WM_QUIT (0) among them
}

static bool peek_message()
{
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    take_message(message);
    return true;
}

// Windows shows an unsaved run's console in the terminal's own box.
static void no_box(const char*, int)
{
}

const display_calls window_display = {
    .open = open_window,
    .was_there = display_there,
    .close = close_window,
    .milliseconds = tick_count,
    .wait_event = get_message,
    .take_event = peek_message,
    .draw = draw_page,
    .refresh_rate = vertical_refresh,
    .most_keys_per_event = 4,                 // keys one message can bring: a code, or its characters
    .clipboard_text = clipboard_units,
    .put_clipboard_text = put_clipboard_units,
    .show_message = no_box,
    .bell = message_beep,
};
