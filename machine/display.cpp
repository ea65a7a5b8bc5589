// The display, one for every back end: the back end opened as asked, the key
// wait and the pump with its once-per-refresh pace, and the presents of what
// changed; a back end only opens, takes events, draws and closes (backend.h).
// Above the back ends, below the services that wait on it (bios.cpp).
#include <cstdio>

#include "machine/backend.h"
#include "machine/events.h"
#include "machine/graphics.h"
#include "machine/keys.h"
#include "machine/messages.h"

static const display_calls* shown;            // the back end opened last; before any, the window
static const display_calls* window_tried;     // the window tried last, null before any
static uint32_t frame_ms;                     // one refresh of the display

static const display_calls* display()
{
    return shown != nullptr ? shown : displays.window;
}

// ---- Presents ------------------------------------------------------------------------------------

// The shown page drawn, only what changed unless whole.
static void present(bool whole)
{
    page_to_present p = take_page_to_present(display()->milliseconds());
    display()->draw(p.page, p.rects, p.count, whole);
}

// A back end that shows nothing is given nothing to draw.
static bool presents()
{
    return display()->draw != nullptr;
}

// ---- Opening ---------------------------------------------------------------------------------------

// The window first, unless the terminal alone is asked for, then the
// terminal where one is built. Without a request the window's reason is the
// one told where it had a display; else the terminal's where it was there
// but could not show the screen; else neither was there.
// The window by Xlib where DISPLAY names an X server, unless SDL's is asked
// for; else the build's window (SDL's: Wayland alone, KMSDRM; Win32's).
static const display_calls* window_for(const display_request& request)
{
    const display_calls* x_window = displays.x_window;
    return x_window != nullptr && !request.sdl_window && x_window->was_there() ? x_window : displays.window;
}

static int16_t open_back_end(const display_request& request, char* reason, int size)
{
    const display_calls* window = window_for(request);
    window_tried = window;
    const display_calls* terminal = displays.terminal;
    bool terminal_only = request.choice == display_terminal;
    shown = window;
    if (!terminal_only) {
        int16_t status = window->open(request, reason, size);
        if (status == 0 || request.choice == display_window || terminal == nullptr) return status;
    } else if (terminal == nullptr) {
        std::snprintf(reason, size, "%s", message_text(msg_no_terminal));
        return window_unavailable;
    }
    char terminal_reason[160];
    if (terminal->open(request, terminal_reason, sizeof terminal_reason) == 0) {
        shown = terminal;
        return 0;
    }
    if (terminal_only) std::snprintf(reason, size, "%s", terminal_reason);
    else if (!window->was_there())
        std::snprintf(reason, size, "%s", terminal->was_there() ? terminal_reason : message_text(msg_no_display_nor_terminal));
    return window_unavailable;
}

int16_t display_open(const display_request& request, char* reason, int size)
{
    key_backlog_reset();
    displays.console->learn_charset();
    window_events_reset();
    int16_t status = open_back_end(request, reason, size);
    if (status != 0) return status;
    int refresh = display()->refresh_rate();
    frame_ms = 1000 / (refresh > 0 ? refresh : 60);
    if (presents()) presents_anew();
    return 0;
}

void display_close()
{
    display()->close();
}

// ---- Keys and events -------------------------------------------------------------------------------

// Blocks in the back end's event wait, using no processor time, until a key
// is buffered or an event beyond keys waits for a reader of its kind.
void display_wait_for_key()
{
    if (presents() && shown_page_changed()) present(false);
    key_backlog_pass_on();
    while (key_buffer_count() == 0 && !window_event_for_the_wait()) {
        display()->wait_event();
        key_backlog_pass_on();
    }
}

// Takes in what has come so far, as far as the backlog has room and up to an
// event beyond keys, which keeps its place among them; while keys are queued
// the picture keeps up with the drawing, but at most once per refresh of the
// display.
void display_pump()
{
    key_backlog_pass_on();
    while (key_backlog_has_room(display()->most_keys_per_event) && !window_event_waits() && display()->take_event())
        key_backlog_pass_on();
    if (presents() && key_buffer_count() > 0 && shown_page_changed() &&
        display()->milliseconds() - last_present_ms() >= frame_ms)
        present(false);
}

void display_bell()
{
    display()->bell();
}

int display_clipboard_text(bool primary, char* text, int size)
{
    return display()->clipboard_text(primary, text, size);
}

void display_put_clipboard_text(const char* text)
{
    display()->put_clipboard_text(text);
}

void display_show_message(const char* text, int status)
{
    (window_tried != nullptr ? window_tried : window_for({display_either, false, false}))->show_message(text, status);
}
