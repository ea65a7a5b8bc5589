// The window back end: the build's one window (window_sdl.cpp or
// window_win32.cpp) as a table of the display's calls, the host's console
// beside it, and what both windows share (window_common.cpp).
#pragma once

#include <cstdint>

#include "machine/backend.h"
#include "machine/window/window_geometry.h"

// ---- The window and the console, for the list of back ends --------------------------------------

extern const display_calls window_display;    // SDL's on Linux, Win32's on Windows
// The host's terminal as the text mode, for the window and the terminal alike
// (window_console.cpp).
extern const console_calls host_console;

// ---- Shared by the windows (window_common.cpp) ---------------------------------------------------

// Alt+Enter, either Enter: full screen on and off, no key of the program's.
bool toggles_full_screen(int usage, int modifiers);
// A key press (machine/key_translation.h) with the layout's text for it: its
// BIOS code, or the text where the PC had no such key, into the backlog.
void window_take_key(int usage, int modifiers, const char* text);

// A press of the left button at a pixel of the drawable area (clicks 2: the
// second of a double click), and notches of the wheel (away from the user
// positive), and a paste of the clipboard or (primary) X11's primary
// selection: the machine's events beyond keys (machine/events.h).
void window_take_click(int x, int y, int clicks);
void window_take_wheel(int steps);
void window_take_paste(bool primary);

// The smooth step's samples for the picture in a drawable area of that size;
// true when they are new (a new size or place), so that all of it is drawn.
bool prepare_samples(int drawable_w, int drawable_h);
// The window closed: the samples' memory given back, the pixels sent counted
// from 0 again for the next.
void window_closed();
const picture_rect& sampled_picture();        // the picture they are for, in the drawable area
// The changed page rectangles as the picture rectangles they reach (from the
// picture's corner), widened by margin pixels; how many (at most count).
int reached_rects(const page_rect* rects, int count, int margin, picture_rect* reached);
// Picture columns [x0, x1) of rows [y0, y1) into out, rows pitch pixels apart
// (machine/window/picture_scale.h), with these samples.
void smooth_sampled(const uint8_t* page, const uint32_t colours[16], int x0, int x1, int y0, int y1, uint32_t* out,
                    int pitch);

// ---- For tests and benchmarks -----------------------------------------------------------

extern unsigned long window_pixels_sent;      // picture pixels the presents have sent since the window opened
