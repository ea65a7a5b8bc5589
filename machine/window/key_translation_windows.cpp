// Set 1 scan codes to USB HID usage IDs: one table for the keys without the
// E0 prefix, a short list for the extended ones (the cursor block, the right
// Ctrl and Alt, keypad Enter and /, NumLock as Windows reports it); and the
// characters of WM_CHAR as the text that went with the key.
#include "machine/window/key_translation_windows.h"

#include <cstdint>

static const uint8_t usages[0x60] = {
//  x0    x1    x2    x3    x4    x5    x6    x7    x8    x9    xA    xB    xC    xD    xE    xF
    0x00, 0x29, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E, 0x2A, 0x2B, // 0x  - Esc 1 2 3 4 5 6 7 8 9 0 - = Bksp Tab
    0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x28, 0xE0, 0x04, 0x16, // 1x  Q W E R T Y U I O P [ ] Enter LCtrl A S
    0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x35, 0xE1, 0x31, 0x1D, 0x1B, 0x06, 0x19, // 2x  D F G H J K L ; ' ` LShift \ Z X C V
    0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0xE5, 0x55, 0xE2, 0x2C, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, // 3x  B N M , . / RShift KP* LAlt Space Caps F1 F2 F3 F4 F5
    0x3F, 0x40, 0x41, 0x42, 0x43, 0x48, 0x47, 0x5F, 0x60, 0x61, 0x56, 0x5C, 0x5D, 0x5E, 0x57, 0x59, // 4x  F6 F7 F8 F9 F10 Pause ScrLk KP7 KP8 KP9 KP- KP4 KP5 KP6 KP+ KP1
    0x5A, 0x5B, 0x62, 0x63, 0x46, 0x00, 0x64, 0x44, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 5x  KP2 KP3 KP0 KP. SysRq - \(102) F11 F12 ...
};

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
    if (!extended) return scan >= 0 && scan < static_cast<int>(sizeof usages) ? usages[scan] : 0;
    for (const extended_key& key : extended_usages)
        if (key.scan == scan) return key.usage;
    return 0;
}

// One code point as UTF-8 into out; its length.
static int put_utf8(char32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    static const uint8_t lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int k = n - 1; k > 0; k--, c >>= 6) out[k] = static_cast<char>(0x80 | (c & 0x3F));
    out[0] = static_cast<char>(lead[n] | c);
    return n;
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
        int length = put_utf8(c, piece);
        if (n + length >= size) break;
        for (int b = 0; b < length; b++) text[n++] = piece[b];
    }
    text[n] = 0;
}
