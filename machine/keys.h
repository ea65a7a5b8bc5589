// The emulated PC's keyboard services, bioskey and getch, and the BIOS key codes
// the editor acts on: scan code (set 1) x 256 + CP866 character, as bioskey(0)
// returns them, and the characters getch() gives for the keys the edit box reads.
#pragma once

#include <cstdint>

// bioskey and getch wait for the display, so machine/bios.cpp defines them.
int bioskey(int command);                     // 0: wait for a key and take it; 1: peek, 0 when none
int getch();                                  // one character; a key without one gives 0, then its scan code
bool getch_owes_scan_code();                  // getch gave 0 and gives the scan code next, without a wait

constexpr uint16_t key_esc       = 0x011B;
constexpr uint16_t key_backspace = 0x0E08;
constexpr uint16_t key_tab       = 0x0F09;
constexpr uint16_t key_shift_tab = 0x0F00; // Tab with Shift: no character
constexpr uint16_t key_enter     = 0x1C0D;
constexpr uint16_t key_home      = 0x4700;
constexpr uint16_t key_up        = 0x4800;
constexpr uint16_t key_pgup      = 0x4900;
constexpr uint16_t key_end       = 0x4F00;
constexpr uint16_t key_down      = 0x5000;
constexpr uint16_t key_pgdn      = 0x5100;
constexpr uint16_t key_f1        = 0x3B00; // no character; the editor has no action for it
constexpr uint16_t key_close     = 0x6B00; // Alt+F4, which the window's close button gives too

// The character of a key code: its low byte, 0 for a key without one.
constexpr unsigned char key_character(uint16_t key)
{
    return static_cast<unsigned char>(key & 0xFF);
}

constexpr unsigned char char_esc       = key_character(key_esc);       // 27
constexpr unsigned char char_backspace = key_character(key_backspace); // 8
constexpr unsigned char char_enter     = key_character(key_enter);     // 13

// ---- For the back ends: the BIOS buffer they fill --------------------------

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

// ---- For bioskey and getch (machine/bios.cpp) ---------------------------------

uint16_t key_buffer_first();                  // the oldest key, left there; only when count > 0
// getch's byte for a key: its character, or 0 with the scan code owed next.
int getch_byte(uint16_t key);
int getch_owed_scan_code();                   // the scan code owed, no longer owed
