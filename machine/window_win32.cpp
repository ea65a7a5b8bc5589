// The window back end on Windows: the shown page in a resizable Win32 window
// with the keys typed into it, and the session's end (log-off, shut-down)
// while editing. The only file of the program that draws or reads keys by Win32.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/signals.h"
#include "machine/backend.h"
#include "machine/cp866.h"
#include "machine/graphics.h"
#include "machine/key_messages.h"
#include "machine/key_translation.h"
#include "machine/keys.h"
#include "machine/picture_scale.h"
#include "machine/window_geometry.h"

constexpr int most_keys_per_message = 4;      // keys one message can bring: a code, or its characters
constexpr int band_rows = 32;                 // picture rows drawn at a time
constexpr int most_chars_per_key = 4;         // UTF-16 units of WM_CHAR taken with one key
const wchar_t* const class_name = L"vormix1";

static HWND window;                           // open while graphics is on
static bool class_registered;                 // the window class exists
static bool full_screen;                      // Alt+Enter took the whole monitor
static WINDOWPLACEMENT placement_before;      // where the window stood before full screen
static std::vector<uint32_t> band;            // band_rows rows of a block of the picture, 0x00RRGGBB
static std::vector<smooth_sample> column_samples; // the smooth step across the picture, one a column
static std::vector<smooth_sample> row_samples; // and down it, one a row
static picture_rect sampled;                  // the picture the samples are for, in the client area
static unsigned long pixels_sent;             // picture pixels drawn into the window
static uint32_t ega_pixels[16];               // the 16 colours as 0x00RRGGBB
static DWORD last_present_ticks;              // GetTickCount() of the last present
static DWORD frame_ms;                        // one refresh of the display

// ---- Picture ----------------------------------------------------------------------------------

static void paint_bars(HDC dc, int w, int h, const picture_rect& p)
{
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT bars[4] = {{0, 0, w, p.y}, {0, p.y + p.h, w, h}, {0, p.y, p.x, p.y + p.h}, {p.x + p.w, p.y, w, p.y + p.h}};
    for (const RECT& bar : bars)
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
}

// The samples of the smooth step for this picture; true when it is new (a
// new size or place), so that all of it is drawn.
static bool prepare_samples(const picture_rect& picture)
{
    bool same = sampled.x == picture.x && sampled.y == picture.y && sampled.w == picture.w &&
                sampled.h == picture.h && !column_samples.empty();
    sampled = picture;
    if (same) return false;
    int factor_x, factor_y;
    prescale_factors(picture, &factor_x, &factor_y);
    column_samples.resize(picture.w);
    row_samples.resize(picture.h);
    smooth_samples(picture.w, screen_width, factor_x, column_samples.data());
    smooth_samples(picture.h, screen_height, factor_y, row_samples.data());
    return true;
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
        smooth_block(page, ega_pixels, column_samples.data(), row_samples.data(), x0, x1, y, y + rows, band.data());
        info.bmiHeader.biHeight = -rows;       // top row first
        SetDIBitsToDevice(dc, sampled.x + x0, sampled.y + y, x1 - x0, rows, 0, 0, 0, rows, band.data(), &info,
                          DIB_RGB_COLORS);
        pixels_sent += static_cast<unsigned long>(x1 - x0) * rows;
    }
}

// Shows the visual page: whole-pixel enlargement, then one smooth shrink to
// the 4:3 picture, black bars around it; only what changed unless whole.
static void present_on(HDC dc, bool whole)
{
    page_rect rects[most_changed_rects];
    int count;
    const uint8_t* page = take_page_to_present(rects, &count);
    last_present_ticks = GetTickCount();
    RECT client;
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return;
    picture_rect picture = letterbox(client.right, client.bottom);
    if (prepare_samples(picture) || whole) {
        paint_bars(dc, client.right, client.bottom, picture);
        draw_block(dc, page, 0, picture.w, 0, picture.h);
        return;
    }
    for (int k = 0; k < count; k++) {
        int x0, x1, y0, y1;
        smooth_reach(column_samples.data(), picture.w, rects[k].x, rects[k].x + rects[k].w - 1, &x0, &x1);
        smooth_reach(row_samples.data(), picture.h, rects[k].y, rects[k].y + rects[k].h - 1, &y0, &y1);
        if (x0 < x1 && y0 < y1) draw_block(dc, page, x0, x1, y0, y1);
    }
}

static void present()
{
    HDC dc = GetDC(window);
    if (dc == nullptr) return;
    present_on(dc, false);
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
    bool enter = usage == 0x28 || usage == 0x58;
    if (enter && (modifiers & key_alt) && !(modifiers & key_ctrl)) {
        toggle_full_screen();
        return;
    }
    char text[4 * most_chars_per_key + 1];
    key_text_from_utf16(units, count, text, sizeof text);
    uint16_t code = bios_key_code(usage, modifiers, text);
    if (code != 0)
        key_backlog_hold(code);
    else if (!(modifiers & (key_ctrl | key_alt)))
        key_backlog_hold_text(text);           // a key the PC lacked that still types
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

// ---- The window --------------------------------------------------------------------------------

// The session ends (log-off, shut-down) while the user edits: the values are
// rescued before Windows ends the process.
static void end_with_session()
{
    if (!claim_the_end()) wait_for_the_end();
    end_unsaved(termination_reason());
}

static void paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc != nullptr) present_on(dc, true);  // whatever was covered comes back whole
    EndPaint(window, &ps);
}

// Windows' required handler of the window's messages.
static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (hwnd != window) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
    case WM_CLOSE:                            // closing asks, as Esc does, whether to end
        key_backlog_hold(key_esc);
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:                       // every pixel is painted by present_on
        return 1;
    case WM_SIZE:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_DPICHANGED: {
        const RECT* r = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wparam) end_with_session();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Pixels as the monitor has them, per monitor, where this Windows can; an
// older one (or Wine) lacks the call and scales the window itself.
static void become_dpi_aware()
{
    typedef BOOL(WINAPI * set_context_call)(HANDLE);
    typedef BOOL(WINAPI * set_aware_call)();
    HMODULE user = GetModuleHandleW(L"user32.dll");
    if (user == nullptr) return;
    auto set_context = reinterpret_cast<set_context_call>(
        reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
    if (set_context != nullptr && set_context(reinterpret_cast<HANDLE>(-4))) return; // per monitor, version 2
    auto set_aware = reinterpret_cast<set_aware_call>(reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDPIAware")));
    if (set_aware != nullptr) set_aware();
}

static bool register_class()
{
    if (class_registered) return true;
    become_dpi_aware();
    WNDCLASSEXW c = {};
    c.cbSize = sizeof c;
    c.lpfnWndProc = window_procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.hIcon = LoadIconW(c.hInstance, MAKEINTRESOURCEW(1)); // the .exe's own (vormix1.rc); none: Windows' default
    c.lpszClassName = class_name;
    class_registered = RegisterClassExW(&c) != 0;
    return class_registered;
}

// The first size as on Linux: from the work area (the desktop less the task
// bar), the frame added around it, centred.
static HWND create_window()
{
    RECT area = {0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    int w, h;
    initial_window_size(area.right - area.left, area.bottom - area.top, &w, &h);
    RECT outer = {0, 0, w, h};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
    int x = area.left + ((area.right - area.left) - ow) / 2, y = area.top + ((area.bottom - area.top) - oh) / 2;
    return CreateWindowExW(0, class_name, L"vormix1", WS_OVERLAPPEDWINDOW, x < area.left ? area.left : x,
                           y < area.top ? area.top : y, ow, oh, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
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

static DWORD refresh_ms()
{
    HDC dc = GetDC(window);
    int refresh = dc != nullptr ? GetDeviceCaps(dc, VREFRESH) : 0;
    if (dc != nullptr) ReleaseDC(window, dc);
    return 1000 / (refresh > 1 ? refresh : 60);
}

// ---- Back end ----------------------------------------------------------------------------------

int16_t backend_open(char* reason, int size)
{
    block_ending_signals();
    for (int c = 0; c < 16; c++)
        ega_pixels[c] = static_cast<uint32_t>(ega_palette[c][0]) << 16 | ega_palette[c][1] << 8 | ega_palette[c][2];
    // Guarded before the window shows, so nothing can find it unguarded.
    key_backlog_reset();
    start_guarding_edits();
    window = register_class() ? create_window() : nullptr;
    if (window == nullptr) {
        reason_from_system(reason, size);
        stop_guarding_edits();
        restore_signal_mask();
        return window_unavailable;
    }
    frame_ms = refresh_ms();
    start_presenting();
    full_screen = false;
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    return 0;
}

// From here until the run ends the session's end waits, so the save and its
// messages are never cut short.
void backend_close()
{
    stop_guarding_edits();
    HWND closing = window;
    window = nullptr;
    DestroyWindow(closing);
    band = std::vector<uint32_t>();
    column_samples = std::vector<smooth_sample>();
    row_samples = std::vector<smooth_sample>();
}

unsigned long backend_pixels_sent()
{
    return pixels_sent;
}

bool backend_server_scales()
{
    return false;
}

// Blocks in GetMessage, using no processor time, until a key is buffered.
void backend_wait_for_key()
{
    if (shown_page_changed()) present();
    key_backlog_pass_on();
    while (key_buffer_count() == 0) {
        MSG message;
        if (GetMessageW(&message, nullptr, 0, 0) > 0) take_message(message);
        key_backlog_pass_on();
    }
}

// Takes in what has come so far, as far as the backlog has room; while keys
// are queued the picture keeps up with the drawing, but at most once per
// refresh of the display.
void backend_pump()
{
    key_backlog_pass_on();
    MSG message;
    while (key_backlog_has_room(most_keys_per_message) && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        take_message(message);
        key_backlog_pass_on();
    }
    if (key_buffer_count() > 0 && shown_page_changed() && GetTickCount() - last_present_ticks >= frame_ms) present();
}
