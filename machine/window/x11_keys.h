// The keys of the X11 window (window_x11.cpp): the physical key an X key code
// names, as the USB usage the key translation tells keys by, and the text a
// keysym of the layout stands for.
#pragma once

#include <cstdint>

// The USB HID usage of the key with that X key code (the kernel's evdev code
// plus 8, as X servers on Linux number them); 0 for a key the PC had no like of.
int x11_key_usage(unsigned keycode);
// The UTF-8 of the character a keysym stands for into text (at least 5
// bytes, NUL-terminated): Latin-1, Cyrillic, the keypad's, and the Unicode
// keysyms; its length, 0 for a keysym of no character (a function key).
int x11_keysym_text(unsigned long keysym, char* text);
