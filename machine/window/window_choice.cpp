// Which window the loop drives on Linux: the X11 one wherever DISPLAY names
// an X server, SDL's where none is named (Wayland alone, KMSDRM) or where
// VORMIX1_DISPLAY=sdl asks for it.
#include "machine/window/window_choice.h"

#include <cstdlib>
#include <cstring>

#include "machine/window/window.h"
#include "machine/window/window_x11.h"

static bool on_x11;                           // the X11 window is the one open, or the one tried

static bool x11_chosen()
{
    const char* asked = std::getenv("VORMIX1_DISPLAY");
    return x11_window_display_named() && !(asked != nullptr && std::strcmp(asked, "sdl") == 0);
}

int16_t chosen_window_open(char* reason, int size)
{
    on_x11 = x11_chosen();
    return on_x11 ? x11_window_open(reason, size) : window_open(reason, size);
}

bool chosen_window_display_named()
{
    return x11_window_display_named() || window_display_named();
}

void chosen_window_close()
{
    if (on_x11) x11_window_close();
    else window_close();
}

int chosen_window_refresh_rate()
{
    return on_x11 ? x11_window_refresh_rate() : window_refresh_rate();
}

uint32_t chosen_window_milliseconds()
{
    return on_x11 ? x11_window_milliseconds() : window_milliseconds();
}

void chosen_window_wait_event()
{
    if (on_x11) x11_window_wait_event();
    else window_wait_event();
}

bool chosen_window_take_event()
{
    return on_x11 ? x11_window_take_event() : window_take_event();
}

void chosen_window_draw(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    if (on_x11) x11_window_draw(page, rects, count, whole);
    else window_draw(page, rects, count, whole);
}

// Where no window opened either is asked: the X11 one wherever it would have been chosen.
void chosen_window_show_message(const char* text, int status)
{
    if (on_x11 || x11_chosen()) x11_window_show_message(text, status);
    else window_show_message(text, status);
}

void chosen_window_bell()
{
    if (on_x11) x11_window_bell();
    else window_bell();
}

int chosen_window_clipboard_text(bool primary, char* text, int size)
{
    return on_x11 ? x11_window_clipboard_text(primary, text, size) : window_clipboard_text(primary, text, size);
}

void chosen_window_put_clipboard_text(const char* text)
{
    if (on_x11) x11_window_put_clipboard_text(text);
    else window_put_clipboard_text(text);
}

int chosen_most_keys_per_event()
{
    return on_x11 ? x11_most_keys_per_event : most_keys_per_event;
}
