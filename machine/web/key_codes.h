// A browser's key as the machine's key translation takes it: KeyboardEvent.code
// (the physical key, whatever the layout) as its USB HID usage ID, and
// KeyboardEvent.key as the layout's text for it.
#pragma once

// The usage ID (machine/key_usages.h) of the key that code names ("KeyA",
// "ArrowUp", "Numpad5"); 0 for a code that names no key of the table.
int usage_of_code(const char* code);

// key's text when it is one character ("a", "ф", "Д", " "), into text (size
// bytes, NUL-terminated); "" for a key's name ("Enter", "Shift", "Dead").
void text_of_key(const char* key, char* text, int size);
