// Set 1 scan codes to USB HID usage IDs: one table for the keys without the
// E0 prefix, a short list for the extended ones (the cursor block, the right
// Ctrl and Alt, keypad Enter and /, NumLock as Windows reports it); and the
// characters of WM_CHAR as the text that went with the key.
#include "machine/window/key_translation_windows.h"

#include <cstdint>

#include "machine/cp866.h"
#include "machine/key_translation.h"

struct extended_key {
    uint8_t scan, usage;
};

static const extended_key extended_usages[] = {
    {0x1C, 0x58}, // keypad Enter
    {0x1D, 0xE4}, // right Ctrl
    {0x35, 0x54}, // keypad /
    {0x37, 0x46}, // Print Screen
    {0x38, 0xE6}, // right Alt
    {0x45, 0x53}, // NumLock
    {0x46, 0x48}, // Ctrl+Pause (Break)
    {0x47, 0x4A}, // Home
    {0x48, 0x52}, // Up
    {0x49, 0x4B}, // PgUp
    {0x4B, 0x50}, // Left
    {0x4D, 0x4F}, // Right
    {0x4F, 0x4D}, // End
    {0x50, 0x51}, // Down
    {0x51, 0x4E}, // PgDn
    {0x52, 0x49}, // Insert
    {0x53, 0x4C}, // Delete
    {0x5B, 0xE3}, // left Windows key
    {0x5C, 0xE7}, // right Windows key
    {0x5D, 0x65}, // Menu
};

int usage_of_scan_code(int scan, bool extended)
{
    if (!extended && scan == 0x45) return 0x48; // Pause, NumLock being E0 45
    if (!extended && scan == 0x54) return 0x46; // Alt+Print Screen: SysRq
    if (!extended) return usage_of_plain_scan_code(scan);
    for (const extended_key& key : extended_usages)
        if (key.scan == scan) return key.usage;
    return 0;
}

void key_text_from_utf16(const wchar_t* units, int count, char* text, int size)
{
    int n = 0;
    for (int k = 0; k < count; k++) {
        char32_t c = static_cast<char16_t>(units[k]);
        bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
        if (high && k + 1 < count && units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(units[++k]) - 0xDC00);
        else if (high || low)
            continue;
        if (c < 0x20 || c == 0x7F) continue;
        char piece[4];
        int length = utf8_from_unicode(c, piece);
        if (n + length >= size) break;
        for (int b = 0; b < length; b++) text[n++] = piece[b];
    }
    text[n] = 0;
}
