// What a back end of the machine implements: it shows the pages, fills the key
// buffer and carries the text console. The headless one (headless.cpp) does
// it alone; a window does it through the window loop (window.h).
#pragma once

#include <cstdint>

// initgraph's status when the back end cannot show a picture (no window opens).
constexpr int16_t window_unavailable = -2;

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
void backend_bell();                          // console_bell
void backend_end_of_run(int status);          // console_end_of_run
// The clipboard, or X11's primary selection, as UTF-8 into text (size bytes,
// NUL-terminated, cut at a character's end): its length, 0 when empty or none.
int backend_clipboard_text(bool primary, char* text, int size);
void backend_put_clipboard_text(const char* text); // UTF-8, to the clipboard
