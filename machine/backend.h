// Between the machine and its back ends: graphics.cpp keeps the pages and the
// drawing state, keys.cpp the key buffer, console.cpp the text console; a back
// end (window_sdl.cpp with window_console.cpp, or headless.cpp) implements the
// backend_ calls: it shows the page, fills the key buffer and carries the console.
#pragma once

#include <cstdint>

// initgraph's status when the back end cannot show a picture (no window opens).
constexpr int16_t window_unavailable = -2;

extern const uint8_t ega_palette[16][3];      // RGB of the EGA default colours 0-15

// ---- Implemented by the back end ------------------------------------------------

// Opens the picture for graphics mode: 0, or a negative status with a one-line
// CP866 reason written into reason (size bytes, NUL-terminated).
int16_t backend_open(char* reason, int size);
void backend_close();                         // back to text mode
void backend_wait_for_key();                  // returns once the key buffer holds a key
void backend_pump();                          // takes in what happened, never waits
uint16_t backend_console_key();               // one key read in text mode
void backend_console_write(const char* text, int length); // CP866 bytes, in text mode
void backend_console_write_bytes(const char* bytes, int length); // passed through unchanged
void backend_sleep(int milliseconds);
unsigned long backend_pixels_sent();          // picture pixels the window's presents have sent
bool backend_server_scales();                 // the display server enlarges the page (X Render)

// ---- Provided by the machine to the back end --------------------------------------

bool key_buffer_put(uint16_t key);            // false (key dropped) when the buffer is full
int key_buffer_count();
uint16_t key_buffer_take();                  // the oldest key; only when count > 0
void key_buffer_reset();                      // no keys, no scan code owed by getch
// A window's keys wait here in order while the BIOS buffer is full.
void key_backlog_hold(uint16_t key);          // one key, taken in by the window
void key_backlog_hold_text(const char* text); // UTF-8 text: its characters with scan code 0
bool key_backlog_has_room(int keys);          // room for that many more
void key_backlog_pass_on();                   // as many as the BIOS buffer takes
void key_backlog_reset();                     // none waiting
bool machine_graphics_open();                 // between a successful initgraph and closegraph
unsigned long page_change_count();            // rises whenever the shown picture may change
int shown_page();                             // 0 or 1
int machine_active_page();                    // 0 or 1
int machine_color();                          // as given to setcolor
int machine_fill_color();                     // as given to setfillstyle
void machine_reset();                         // text mode, pages 0, keys gone, first colours

struct page_rect {
    int x, y, w, h;                           // in page pixels
};
constexpr int most_changed_rects = 16;        // rects take_changed_rects fills at most
// The rectangles of the shown page that differ from what was last taken, and
// takes the page as presented; after forget_presented_page the whole page.
int take_changed_rects(page_rect* rects);
void forget_presented_page();
// A window's presents: from start_presenting on, the page to show with its
// changed rectangles, and whether the shown page changed since it was shown.
void start_presenting();
const uint8_t* take_page_to_present(page_rect* rects, int* count);
bool shown_page_changed();
