// What the window brings beyond keys: a click or a turn of the wheel in page
// pixels, a paste, a copy. One waits at a time in its place among the keys,
// for a reader that takes its kind; every other key read passes it over.
#pragma once

#include <cstdint>

enum event_kind {
    event_click = 1,                          // the left button pressed
    event_wheel = 2,                          // the wheel turned
    event_paste = 4,                          // Ctrl+V, Shift+Insert, the middle button
    event_copy = 8,                           // Ctrl+C, Ctrl+Insert
};

struct window_event {
    event_kind kind;
    int x, y;                                 // a click's page pixel
    int clicks;                               // a click: 1, or 2 for the second of a double click
    int steps;                                // the wheel: notches away from the user (up), negative towards
    bool primary;                             // a paste of X11's primary selection (the middle button)
};

// The reads and the clipboard wait on or ask the display: machine/bios.cpp
// defines them.
// The next key (true, its BIOS code in key), or the event of one of the kinds
// wanted (event_kind bits) that came before any key still waiting (false).
bool read_key_or_event(int wanted, uint16_t* key, window_event* event);
// The same for a reader of getch's bytes: the next byte getch gives (true),
// or the event (false).
bool read_byte_or_event(int wanted, int* byte, window_event* event);

// The clipboard (or the primary selection) as UTF-8 into text (size bytes,
// NUL-terminated; cut short at a character's end): its length, 0 when empty.
int clipboard_text(bool primary, char* text, int size);
void put_clipboard_text(const char* text);    // UTF-8, to the clipboard

// ---- For the back ends ----------------------------------------------------------

// An event taken in; the window takes in nothing more while one waits, so it
// keeps its place after the keys before it.
void window_event_put(const window_event& event);
bool window_event_waits();
// Whether the key wait returns for the waiting event: only a reader that
// wants its kind waits for one; for any other it is dropped here.
bool window_event_for_the_wait();
void window_events_reset();                   // none waiting
// ---- For the reads (machine/bios.cpp) ----------------------------------------------
void window_events_wanted(int kinds);         // event_kind bits the reader in the key wait takes; 0 after it
window_event window_event_take();             // the waiting event, no longer waiting
// A back end's clipboard text into text (size bytes, NUL-terminated), cut
// short at a character's end: its length.
int copy_utf8(const char* from, char* text, int size);
