// Turning a key press into the code the BIOS keyboard read gave for it: PC scan
// code (set 1) x 256 + CP866 character. The physical key comes as its USB HID
// usage ID (what SDL's scancodes are), the character from the keyboard layout's text.
// The usage IDs the code tells keys by are named in machine/key_usages.h.
#pragma once

#include <cstdint>

// Modifier flags of a key press.
constexpr int key_shift = 1;                  // either Shift
constexpr int key_ctrl = 2;                   // either Ctrl
constexpr int key_alt = 4;                    // left Alt
constexpr int key_alt_graph = 8;              // right Alt: AltGr where the layout gave a character

// The BIOS code of a press of the key with that usage ID, with the text (UTF-8,
// may be empty or null) the layout produced for it; 0 when the BIOS gave no key.
uint16_t bios_key_code(int usage, int modifiers, const char* text);

// ---- For tests ----------------------------------------------------------------------------------

// The USB usage of a key by its set 1 scan code without the E0 prefix, as the
// PC keyboard numbered them (Esc 0x01 to F12 0x58; Linux numbers its keys so
// too); 0 for 0x45 and 0x54-0x55, which each system gives keys of its own
// choosing (Pause or NumLock, SysRq), and beyond.
int usage_of_plain_scan_code(int scan);

// The CP866 byte of the first character of a UTF-8 text, -1 when none or not in CP866.
int text_character(const char* text);
