// What a Windows key message says, in the terms the key translation takes:
// the set 1 scan code (lParam bits 16-23) and extended bit (24) as the key's
// USB HID usage ID, and the UTF-16 of its WM_CHAR messages as UTF-8 text.
#pragma once

// The usage of that key, 0 for a scan code no key of a PC keyboard sends.
int usage_of_scan_code(int scan, bool extended);

// The characters of count UTF-16 units (surrogate pairs joined) as UTF-8 into
// text (size bytes, NUL-terminated); control characters and lone surrogates
// are left out, as the key's own code stands for Tab, Enter, Ctrl+letter.
void key_text_from_utf16(const wchar_t* units, int count, char* text, int size);
