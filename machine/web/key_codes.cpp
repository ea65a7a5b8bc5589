// KeyboardEvent.code to USB HID usage IDs (the keyboard page), as the UI Events
// code values name the keys: the letters, digits, function and keypad keys
// by their runs, the rest one by one; and the one-character keys' text.
#include "machine/web/key_codes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/key_usages.h"

struct named_key {
    const char* code;
    int usage;
};

static const named_key named_keys[] = {
    {"Enter", usage_enter}, {"Escape", 0x29}, {"Backspace", 0x2A}, {"Tab", 0x2B}, {"Space", 0x2C},
    {"Minus", 0x2D}, {"Equal", 0x2E}, {"BracketLeft", 0x2F}, {"BracketRight", 0x30}, {"Backslash", 0x31},
    {"IntlHash", 0x32}, {"Semicolon", 0x33}, {"Quote", 0x34}, {"Backquote", 0x35}, {"Comma", 0x36},
    {"Period", 0x37}, {"Slash", 0x38}, {"CapsLock", 0x39}, {"PrintScreen", 0x46}, {"ScrollLock", 0x47},
    {"Pause", 0x48}, {"Insert", usage_insert}, {"Home", 0x4A}, {"PageUp", 0x4B}, {"Delete", 0x4C},
    {"End", 0x4D}, {"PageDown", 0x4E}, {"ArrowRight", 0x4F}, {"ArrowLeft", 0x50}, {"ArrowDown", 0x51},
    {"ArrowUp", 0x52}, {"NumLock", 0x53}, {"NumpadDivide", 0x54}, {"NumpadMultiply", 0x55},
    {"NumpadSubtract", 0x56}, {"NumpadAdd", 0x57}, {"NumpadEnter", usage_keypad_enter}, {"NumpadDecimal", usage_keypad_point},
    {"IntlBackslash", 0x64}, {"ContextMenu", 0x65}, {"NumpadEqual", 0x67}, {"IntlRo", 0x87},
    {"IntlYen", 0x89}, {"ControlLeft", 0xE0}, {"ShiftLeft", 0xE1}, {"AltLeft", 0xE2}, {"MetaLeft", 0xE3},
    {"ControlRight", 0xE4}, {"ShiftRight", 0xE5}, {"AltRight", 0xE6}, {"MetaRight", 0xE7},
};

// The number after prefix in code ("F12" after "F": 12), -1 when code is not
// prefix and digits alone.
static int number_after(const char* code, const char* prefix)
{
    size_t length = std::strlen(prefix);
    if (std::strncmp(code, prefix, length) != 0 || code[length] == 0) return -1;
    int number = 0;
    for (const char* at = code + length; *at != 0; at++) {
        if (*at < '0' || *at > '9' || number > 99) return -1;
        number = number * 10 + (*at - '0');
    }
    return number;
}

// The runs: KeyA-KeyZ 0x04-0x1D, Digit1-Digit9 then Digit0 0x1E-0x27,
// F1-F12 0x3A-0x45, F13-F24 0x68-0x73, Numpad1-Numpad9 then Numpad0 0x59-0x62.
static int usage_in_runs(const char* code)
{
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == 0) return usage_a + code[3] - 'A';
    int digit = number_after(code, "Digit");
    if (digit >= 0 && digit <= 9) return digit == 0 ? 0x27 : 0x1D + digit;
    int pad = number_after(code, "Numpad");
    if (pad >= 0 && pad <= 9) return pad == 0 ? 0x62 : 0x58 + pad;
    int function = number_after(code, "F");
    if (function >= 1 && function <= 12) return 0x39 + function;
    if (function >= 13 && function <= 24) return 0x68 + function - 13;
    return 0;
}

int usage_of_code(const char* code)
{
    for (const named_key& key : named_keys)
        if (std::strcmp(code, key.code) == 0) return key.usage;
    return usage_in_runs(code);
}

// One character: the first byte's UTF-8 length is the whole key (a name has
// two characters or more, all ASCII).
void text_of_key(const char* key, char* text, int size)
{
    unsigned char first = static_cast<unsigned char>(key[0]);
    int length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    bool one = first != 0 && length > 0 && static_cast<int>(std::strlen(key)) == length && length < size;
    std::snprintf(text, size, "%.*s", one ? length : 0, key);
}
