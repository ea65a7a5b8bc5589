// The emulated PC's keyboard services, bioskey and getch, and the BIOS key codes
// the editor acts on: scan code (set 1) x 256 + CP866 character, as bioskey(0)
// returns them, and the characters getch() gives for the keys the edit box reads.
#pragma once

#include <cstdint>

int bioskey(int command);                     // 0: wait for a key and take it; 1: peek, 0 when none
int getch();                                  // one character; a key without one gives 0, then its scan code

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

// The character of a key code: its low byte, 0 for a key without one.
constexpr unsigned char key_character(uint16_t key)
{
    return static_cast<unsigned char>(key & 0xFF);
}

constexpr unsigned char char_esc       = key_character(key_esc);       // 27
constexpr unsigned char char_backspace = key_character(key_backspace); // 8
constexpr unsigned char char_enter     = key_character(key_enter);     // 13
