// The window calls of machine/window/window.h, each passed to the window
// chosen at its opening (window_choice.cpp): X11's or SDL's.
#pragma once

#include <cstdint>

#include "machine/changed_rects.h"

int16_t chosen_window_open(char* reason, int size);
bool chosen_window_display_named();
void chosen_window_close();
int chosen_window_refresh_rate();
uint32_t chosen_window_milliseconds();
void chosen_window_wait_event();
bool chosen_window_take_event();
void chosen_window_draw(const uint8_t* page, const page_rect* rects, int count, bool whole);
void chosen_window_show_message(const char* text, int status);
void chosen_window_bell();
int chosen_window_clipboard_text(bool primary, char* text, int size);
void chosen_window_put_clipboard_text(const char* text);
int chosen_most_keys_per_event();
