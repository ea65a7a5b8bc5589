// Between the window loop (window_loop.cpp: the back end's calls for every
// window) and a window (window_sdl.cpp, window_win32.cpp): the few calls a
// window implements, and what the loop gives it back.
#pragma once

#include <cstdint>

#include "machine/changed_rects.h"
#include "machine/window/window_geometry.h"

// ---- Implemented by each window -------------------------------------------------------

extern const int most_keys_per_event;         // keys one event of the window can bring at most
// Opens and shows the window: 0, or window_unavailable with a one-line CP866
// reason in reason (size bytes, NUL-terminated).
int16_t window_open(char* reason, int size);
bool window_display_named();                  // a display to open the window on is named (always on Windows)
void window_close();
int window_refresh_rate();                    // of the display the window is on, in Hz; 0 when unknown
uint32_t window_milliseconds();               // a clock for the pace of the presents
void window_wait_event();                     // waits for the next event and takes it in
bool window_take_event();                     // takes in one event that waits; false when none does
// Shows the page: the changed rectangles, or all of it when whole.
void window_draw(const uint8_t* page, const page_rect* rects, int count, bool whole);
// UTF-8 text in a box that waits for the user, where a display can show one;
// a display lost meanwhile ends the process with status (the values are safe).
void window_show_message(const char* text, int status);
void window_bell();                           // the system's beep for a refusal
// The clipboard (or the primary selection, where the system has one) as UTF-8
// into text (size bytes, NUL-terminated, cut at a character's end): its length.
int window_clipboard_text(bool primary, char* text, int size);
void window_put_clipboard_text(const char* text);

// ---- The terminal, where no window opens or it is asked for (window_terminal.cpp) -------
// The same calls as a window's; on Windows it never opens.

int16_t terminal_window_open(char* reason, int size);
// After a failed open: a terminal was there but cannot show the screen (TERM=dumb).
bool terminal_window_refused();
void terminal_window_close();
uint32_t terminal_window_milliseconds();
void terminal_window_wait_event();
bool terminal_window_take_event();
void terminal_window_draw(const uint8_t* page, const page_rect* rects, int count, bool whole);

// ---- The text console beside them (window_console.cpp) ----------------------------------

void console_learn_charset();                 // the terminal's character set, asked before editing

// ---- Given to the windows by the loop --------------------------------------------------

void window_present(bool whole);              // the shown page to the window, only what changed unless whole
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
