// The keyboard read of the BIOS (function 00h) rebuilt over a modern keyboard:
// scan codes by physical key, characters from the layout's text, and the fixed
// codes of keys with Shift, Ctrl and Alt as the BIOS tables had them.
#include "machine/key_translation.h"

#include <cstring>

#include "machine/cp866.h"
#include "machine/key_usages.h"

// Set 1 scan code of each USB HID usage ID; 0 for keys the BIOS gave no code for
// (modifiers, locks, Print Screen, Pause, keys the PC keyboard lacked).
static const uint8_t scan_codes[0x70] = {
//  x0    x1    x2    x3    x4    x5    x6    x7    x8    x9    xA    xB    xC    xD    xE    xF
    0x00, 0x00, 0x00, 0x00, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, // 0x  -    -    -    -    A B C D E F G H I J K L
    0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x02, 0x03, // 1x  M N O P Q R S T U V W X Y Z 1 2
    0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x1C, 0x01, 0x0E, 0x0F, 0x39, 0x0C, 0x0D, 0x1A, // 2x  3 4 5 6 7 8 9 0 Enter Esc Bksp Tab Space - = [
    0x1B, 0x2B, 0x2B, 0x27, 0x28, 0x29, 0x33, 0x34, 0x35, 0x00, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, // 3x  ] \ #(non-US) ; ' ` , . / Caps F1 F2 F3 F4 F5 F6
    0x41, 0x42, 0x43, 0x44, 0x57, 0x58, 0x00, 0x00, 0x00, 0x52, 0x47, 0x49, 0x53, 0x4F, 0x51, 0x4D, // 4x  F7 F8 F9 F10 F11 F12 PrtSc ScrLk Pause Ins Home PgUp Del End PgDn Right
    0x4B, 0x50, 0x48, 0x00, 0x35, 0x37, 0x4A, 0x4E, 0x1C, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, // 5x  Left Down Up NumLk KP/ KP* KP- KP+ KPEnter KP1 KP2 KP3 KP4 KP5 KP6 KP7
    0x48, 0x49, 0x52, 0x53, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 6x  KP8 KP9 KP0 KP. \(non-US) ...
};

constexpr uint16_t from_text = 0xFFFF;        // the layout's character with the key's scan code

// Codes of the keys other than letters: without a modifier and with Shift (taken
// only when the layout gave no character), with Ctrl, with Alt. 0: no key. A
// keypad key without a character is its cursor key, Shift or not: the layout has
// already let NumLock and Shift decide, and a digit comes as text.
struct key_codes {
    uint8_t usage;
    uint16_t normal, shift, ctrl, alt;
};

static const key_codes key_table[] = {
//   usage  key            normal     shift      ctrl     alt
    {0x1E, /* 1       */ from_text, from_text, 0x0000, 0x7800},
    {0x1F, /* 2       */ from_text, from_text, 0x0300, 0x7900},
    {0x20, /* 3       */ from_text, from_text, 0x0000, 0x7A00},
    {0x21, /* 4       */ from_text, from_text, 0x0000, 0x7B00},
    {0x22, /* 5       */ from_text, from_text, 0x0000, 0x7C00},
    {0x23, /* 6       */ from_text, from_text, 0x071E, 0x7D00},
    {0x24, /* 7       */ from_text, from_text, 0x0000, 0x7E00},
    {0x25, /* 8       */ from_text, from_text, 0x0000, 0x7F00},
    {0x26, /* 9       */ from_text, from_text, 0x0000, 0x8000},
    {0x27, /* 0       */ from_text, from_text, 0x0000, 0x8100},
    {0x28, /* Enter   */ 0x1C0D,    0x1C0D,    0x1C0A, 0x0000},
    {0x29, /* Esc     */ 0x011B,    0x011B,    0x011B, 0x0000},
    {0x2A, /* Bksp    */ 0x0E08,    0x0E08,    0x0E7F, 0x0000},
    {0x2B, /* Tab     */ 0x0F09,    0x0F00,    0x0000, 0x0000},
    {0x2C, /* Space   */ 0x3920,    0x3920,    0x3920, 0x3920},
    {0x2D, /* -       */ from_text, from_text, 0x0C1F, 0x8200},
    {0x2E, /* =       */ from_text, from_text, 0x0000, 0x8300},
    {0x2F, /* [       */ from_text, from_text, 0x1A1B, 0x0000},
    {0x30, /* ]       */ from_text, from_text, 0x1B1D, 0x0000},
    {0x31, /* \       */ from_text, from_text, 0x2B1C, 0x0000},
    {0x32, /* #       */ from_text, from_text, 0x2B1C, 0x0000},
    {0x33, /* ;       */ from_text, from_text, 0x0000, 0x0000},
    {0x34, /* '       */ from_text, from_text, 0x0000, 0x0000},
    {0x35, /* `       */ from_text, from_text, 0x0000, 0x0000},
    {0x36, /* ,       */ from_text, from_text, 0x0000, 0x0000},
    {0x37, /* .       */ from_text, from_text, 0x0000, 0x0000},
    {0x38, /* /       */ from_text, from_text, 0x0000, 0x0000},
    {0x3A, /* F1      */ 0x3B00,    0x5400,    0x5E00, 0x6800},
    {0x3B, /* F2      */ 0x3C00,    0x5500,    0x5F00, 0x6900},
    {0x3C, /* F3      */ 0x3D00,    0x5600,    0x6000, 0x6A00},
    {0x3D, /* F4      */ 0x3E00,    0x5700,    0x6100, 0x6B00},
    {0x3E, /* F5      */ 0x3F00,    0x5800,    0x6200, 0x6C00},
    {0x3F, /* F6      */ 0x4000,    0x5900,    0x6300, 0x6D00},
    {0x40, /* F7      */ 0x4100,    0x5A00,    0x6400, 0x6E00},
    {0x41, /* F8      */ 0x4200,    0x5B00,    0x6500, 0x6F00},
    {0x42, /* F9      */ 0x4300,    0x5C00,    0x6600, 0x7000},
    {0x43, /* F10     */ 0x4400,    0x5D00,    0x6700, 0x7100},
    {0x49, /* Ins     */ 0x5200,    0x5200,    0x0000, 0x0000},
    {0x4A, /* Home    */ 0x4700,    0x4700,    0x7700, 0x0000},
    {0x4B, /* PgUp    */ 0x4900,    0x4900,    0x8400, 0x0000},
    {0x4C, /* Del     */ 0x5300,    0x5300,    0x0000, 0x0000},
    {0x4D, /* End     */ 0x4F00,    0x4F00,    0x7500, 0x0000},
    {0x4E, /* PgDn    */ 0x5100,    0x5100,    0x7600, 0x0000},
    {0x4F, /* Right   */ 0x4D00,    0x4D00,    0x7400, 0x0000},
    {0x50, /* Left    */ 0x4B00,    0x4B00,    0x7300, 0x0000},
    {0x51, /* Down    */ 0x5000,    0x5000,    0x0000, 0x0000},
    {0x52, /* Up      */ 0x4800,    0x4800,    0x0000, 0x0000},
    {0x54, /* KP /    */ 0x352F,    0x352F,    0x0000, 0x0000},
    {0x55, /* KP *    */ 0x372A,    0x372A,    0x0000, 0x0000},
    {0x56, /* KP -    */ 0x4A2D,    0x4A2D,    0x0000, 0x0000},
    {0x57, /* KP +    */ 0x4E2B,    0x4E2B,    0x0000, 0x0000},
    {0x58, /* KPEnter */ 0x1C0D,    0x1C0D,    0x1C0A, 0x0000},
    {0x59, /* KP1 End */ 0x4F00,    0x4F00,    0x7500, 0x0000},
    {0x5A, /* KP2 Dn  */ 0x5000,    0x5000,    0x0000, 0x0000},
    {0x5B, /* KP3 PgDn*/ 0x5100,    0x5100,    0x7600, 0x0000},
    {0x5C, /* KP4 Left*/ 0x4B00,    0x4B00,    0x7300, 0x0000},
    {0x5D, /* KP5     */ 0x0000,    0x0000,    0x0000, 0x0000},
    {0x5E, /* KP6 Rght*/ 0x4D00,    0x4D00,    0x7400, 0x0000},
    {0x5F, /* KP7 Home*/ 0x4700,    0x4700,    0x7700, 0x0000},
    {0x60, /* KP8 Up  */ 0x4800,    0x4800,    0x0000, 0x0000},
    {0x61, /* KP9 PgUp*/ 0x4900,    0x4900,    0x8400, 0x0000},
    {0x62, /* KP0 Ins */ 0x5200,    0x5200,    0x0000, 0x0000},
    {0x63, /* KP. Del */ 0x5300,    0x5300,    0x0000, 0x0000},
    {0x64, /* \ (102) */ from_text, from_text, 0x0000, 0x0000},
};

int text_character(const char* text)
{
    if (text == nullptr || text[0] == 0) return -1;
    std::size_t at = 0;
    long c = utf8_next(text, std::strlen(text), &at);
    return c < 0 ? -1 : cp866_from_unicode(static_cast<char32_t>(c));
}

static const key_codes* codes_of(int usage)
{
    for (const key_codes& k : key_table)
        if (k.usage == usage) return &k;
    return nullptr;
}

uint16_t bios_key_code(int usage, int modifiers, const char* text)
{
    int scan = usage >= 0 && usage < static_cast<int>(sizeof scan_codes) ? scan_codes[usage] : 0;
    if (scan == 0) return 0;
    int character = text_character(text);
    bool ctrl = modifiers & key_ctrl;
    // AltGr counts as Alt only when the layout made no character with it.
    bool alt = (modifiers & key_alt) || ((modifiers & key_alt_graph) && character <= 0);
    bool letter = usage >= usage_a && usage <= usage_z;
    const key_codes* codes = codes_of(usage);
    if (ctrl && alt) return 0;
    if (ctrl) return letter ? static_cast<uint16_t>(scan << 8 | (usage - usage_a + 1)) : codes ? codes->ctrl : 0;
    if (alt) return letter ? static_cast<uint16_t>(scan << 8) : codes ? codes->alt : 0;
    // The BIOS made the keypad's point '.' whatever the country.
    if (character > 0) return static_cast<uint16_t>(scan << 8 | (usage == usage_keypad_point ? '.' : character));
    if (letter || codes == nullptr) return 0;
    uint16_t code = modifiers & key_shift ? codes->shift : codes->normal;
    return code == from_text ? 0 : code;
}
