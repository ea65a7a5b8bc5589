// The window on an X server by Xlib alone (window_x11.cpp): the calls of a
// window (machine/window/window.h) under names of its own, beside SDL's.
#pragma once

#include <cstdint>

#include "machine/changed_rects.h"

int16_t x11_window_open(char* reason, int size);
bool x11_window_display_named();              // DISPLAY names an X server
void x11_window_close();
int x11_window_refresh_rate();
uint32_t x11_window_milliseconds();
void x11_window_wait_event();
bool x11_window_take_event();
void x11_window_draw(const uint8_t* page, const page_rect* rects, int count, bool whole);
void x11_window_show_message(const char* text, int status);
void x11_window_bell();
int x11_window_clipboard_text(bool primary, char* text, int size);
void x11_window_put_clipboard_text(const char* text);
extern const int x11_most_keys_per_event;     // one key press, one key
