// Between the emulated PC and the back ends that show it: the table of calls
// each back end fills (one const table in its own file), the list of them a
// build links, and what the display (display.cpp) gives the PC's services.
//
// Inside machine/, each part calls only the parts below it:
//   the services the program calls that wait on or open the display (bios.cpp)
//   the display: the loop over the shown back end's table (display.cpp, displays/*.cpp)
//   the back ends (window/, terminal/, headless/, web/)
//   the PC's state: pages, palette, font, key buffer and backlog, event queue, console's mode
// A back end includes this header, the PC's state headers (graphics.h, keys.h,
// events.h, console.h, cp866.h, charsets.h, messages.h, key_translation.h ...),
// host/ and its own folder (a window also window.h); it fills and reads that
// state and calls none of the services declared beside it (bioskey, getch,
// initgraph ...) nor the display: a picture its screen lost it draws again
// from take_page_to_present (graphics.h).
#pragma once

#include <cstdint>

#include "machine/graphics.h"

// ---- A back end's calls ------------------------------------------------------------------------
// What the four back ends (the SDL and the Win32 window, the terminal, the
// headless machine of the tests) differ in; the display calls them through
// the table of the one shown, and nothing else of theirs.

struct display_calls {
    // Opens and shows the page: 0, or a negative status with a one-line CP866
    // reason in reason (size bytes, NUL-terminated).
    int16_t (*open)(const display_request& request, char* reason, int size);
    // After a failed open: what it shows on was there (a display named, a
    // terminal that cannot show the screen), so its own reason is the one told.
    bool (*was_there)();
    void (*close)();
    uint32_t (*milliseconds)();               // a clock for the pace of the presents
    void (*wait_event)();                     // waits for the next event and takes it in
    bool (*take_event)();                     // takes in one event that waits; false when none does
    // Shows the page: the changed rectangles, or all of it when whole. None
    // where nothing is shown (headless): then nothing is presented, and the
    // changed rectangles stay for whoever takes them.
    void (*draw)(const uint8_t* page, const page_rect* rects, int count, bool whole);
    int (*refresh_rate)();                    // of the display, in Hz; 0 when unknown
    int most_keys_per_event;                  // keys one taken event can bring at most
    // The clipboard, or X11's primary selection, as UTF-8 into text (size bytes,
    // NUL-terminated, cut at a character's end): its length, 0 when empty or none.
    int (*clipboard_text)(bool primary, char* text, int size);
    void (*put_clipboard_text)(const char* text); // UTF-8, to the clipboard
    // UTF-8 text in a box that waits for the user, where a display can show
    // one; a display lost meanwhile ends the process with status.
    void (*show_message)(const char* text, int status);
    void (*bell)();                           // the beep for a refusal
};

// The text mode beside the displays: the host's terminal for the program,
// recorded for the tests.
struct console_calls {
    void (*learn_charset)();                  // the terminal's character set, asked before graphics
    uint16_t (*key)();                        // one key read in text mode
    void (*write)(const char* text, int length); // CP866 bytes, in text mode
    void (*write_bytes)(const char* bytes, int length); // passed through unchanged
    void (*sleep)(int milliseconds);
    // console_end_of_run: the console's own end; the UTF-8 text no terminal
    // showed, for a box, or null.
    const char* (*end_of_run)(int status);
};

// The back ends a build has, in the order tried, with its console: defined
// once by the file that lists them (machine/displays/posix.cpp,
// windows.cpp and web.cpp; the tests' in tests/support).
struct display_list {
    const display_calls* window;              // tried first, unless the terminal alone is asked for
    const display_calls* terminal;            // where no window opens; none on Windows
    const console_calls* console;
    // The window drawn by Xlib alone, tried instead of window wherever DISPLAY
    // names an X server (SDL's is then asked for only by name); none on Windows.
    const display_calls* x_window;
};
extern const display_list displays;

// ---- The display, for the PC's services (display.cpp) ---------------------------------------------

// Opens the back end the request asks for, the window first and the
// terminal where none opens: 0, or a negative status with a one-line CP866
// reason in reason (size bytes, NUL-terminated).
int16_t display_open(const display_request& request, char* reason, int size);
void display_close();                         // back to text mode
void display_wait_for_key();                  // returns once the key buffer holds a key
void display_pump();                          // takes in what happened, never waits
void display_bell();                          // console_bell
int display_clipboard_text(bool primary, char* text, int size);
void display_put_clipboard_text(const char* text);
// The console's text in a box at the end of a run, on the window opened last
// or, where none was, the one that would open.
void display_show_message(const char* text, int status);
