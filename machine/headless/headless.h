// Controls of the headless machine for tests and benchmarks: keys come from a
// script, the console is recorded, and the pages can be looked at directly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "machine/backend.h"

// The headless back end and its console, for the tests' list of back ends.
extern const display_calls headless_display;
extern const console_calls headless_console_calls;

// Thrown when the program waits for a key that the script does not have, so a
// test fails at once instead of hanging.
struct headless_out_of_keys {};

// Graphics closed, both pages colour 0, no keys, console record and waits
// cleared, the next initgraph succeeding.
void headless_reset();

// One batch of keys (BIOS codes), pressed together while the program is busy:
// the batch reaches the key buffer when the program next waits for a key with
// the buffer empty, so bioskey(1) sees the rest of a batch as keys waiting.
void headless_type(std::initializer_list<uint16_t> keys);
void headless_type(const uint16_t* keys, int count);
// Each CP866 character of a text as its own batch (character byte, scan code 0).
void headless_type_text(const char* text);
// An event beyond keys as its own batch, after the keys scripted before it: a
// click at a page pixel (clicks 2: the second of a double click), notches of
// the wheel (up positive), a paste (of the primary selection), a copy; a read
// that does not take its kind passes it over.
void headless_click(int x, int y, int clicks = 1);
void headless_wheel(int steps);
void headless_paste(bool primary = false);
void headless_copy();
// The clipboard's (or the primary selection's) UTF-8 text, and what the program copied.
void headless_set_clipboard(const std::string& text, bool primary = false);
const std::string& headless_clipboard();
int headless_keys_pending();                 // keys queued or scripted, not yet taken

void headless_fail_next_initgraph(int16_t status); // a negative graphresult status

const std::string& headless_console();       // CP866 bytes printed since the reset
int headless_bells();                         // console_bell calls since the reset
long headless_waited_milliseconds();          // sum of console_wait since the reset

bool headless_graphics_open();
