// X key codes as USB usages, and keysyms as text: what the X11 window needs of
// the keyboard beyond what X's own key map tells (machine/window/x11_keys.h).
#include "machine/window/x11_keys.h"

#include "machine/cp866.h"

constexpr unsigned evdev_offset = 8;          // X key code of the kernel's code 0

// USB usage of each of the kernel's key codes (linux/input-event-codes.h) up
// to the Compose key; 0 where the USB page has no key of the PC's kind.
static const uint8_t usage_of_evdev[128] = {
//  x0    x1    x2    x3    x4    x5    x6    x7    x8    x9    xA    xB    xC    xD    xE    xF
    0x00, 0x29, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E, 0x2A, 0x2B, // 0x  - Esc 1 2 3 4 5 6 7 8 9 0 - = Bksp Tab
    0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x28, 0xE0, 0x04, 0x16, // 1x  Q W E R T Y U I O P [ ] Enter LCtrl A S
    0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x35, 0xE1, 0x31, 0x1D, 0x1B, 0x06, 0x19, // 2x  D F G H J K L ; ' ` LShift \ Z X C V
    0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0xE5, 0x55, 0xE2, 0x2C, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, // 3x  B N M , . / RShift KP* LAlt Space Caps F1 F2 F3 F4 F5
    0x3F, 0x40, 0x41, 0x42, 0x43, 0x53, 0x47, 0x5F, 0x60, 0x61, 0x56, 0x5C, 0x5D, 0x5E, 0x57, 0x59, // 4x  F6 F7 F8 F9 F10 NumLk ScrLk KP7 KP8 KP9 KP- KP4 KP5 KP6 KP+ KP1
    0x5A, 0x5B, 0x62, 0x63, 0x00, 0x94, 0x64, 0x44, 0x45, 0x87, 0x92, 0x93, 0x8A, 0x88, 0x8B, 0x8C, // 5x  KP2 KP3 KP0 KP. - Zenkaku 102nd F11 F12 Ro Katakana Hiragana Henkan KanaMode Muhenkan KPJpComma
    0x58, 0xE4, 0x54, 0x46, 0xE6, 0x00, 0x4A, 0x52, 0x4B, 0x50, 0x4F, 0x4D, 0x51, 0x4E, 0x49, 0x4C, // 6x  KPEnter RCtrl KP/ SysRq RAlt LineFeed Home Up PgUp Left Right End Down PgDn Ins Del
    0x00, 0x7F, 0x81, 0x80, 0x66, 0x67, 0x00, 0x48, 0x00, 0x85, 0x90, 0x91, 0x89, 0xE3, 0xE7, 0x65, // 7x  Macro Mute VolDn VolUp Power KP= KP+- Pause Scale KP, Hangeul Hanja Yen LMeta RMeta Compose
};

int x11_key_usage(unsigned keycode)
{
    unsigned evdev = keycode - evdev_offset;
    return keycode >= evdev_offset && evdev < sizeof usage_of_evdev ? usage_of_evdev[evdev] : 0;
}

// The Cyrillic keysyms 0x6A1-0x6FF as characters: the other Slavonic letters
// and No, then the Russian alphabet in the order of KOI8-R, small and capital.
static const char16_t cyrillic[0x5F] = {
    u'ђ', u'ѓ', u'ё', u'є', u'ѕ', u'і', u'ї', u'ј', u'љ', u'њ', u'ћ', u'ќ', u'ґ', u'ў', u'џ',
    u'№', u'Ђ', u'Ѓ', u'Ё', u'Є', u'Ѕ', u'І', u'Ї', u'Ј', u'Љ', u'Њ', u'Ћ', u'Ќ', u'Ґ', u'Ў', u'Џ',
    u'ю', u'а', u'б', u'ц', u'д', u'е', u'ф', u'г', u'х', u'и', u'й', u'к', u'л', u'м', u'н', u'о',
    u'п', u'я', u'р', u'с', u'т', u'у', u'ж', u'в', u'ь', u'ы', u'з', u'ш', u'э', u'щ', u'ч', u'ъ',
    u'Ю', u'А', u'Б', u'Ц', u'Д', u'Е', u'Ф', u'Г', u'Х', u'И', u'Й', u'К', u'Л', u'М', u'Н', u'О',
    u'П', u'Я', u'Р', u'С', u'Т', u'У', u'Ж', u'В', u'Ь', u'Ы', u'З', u'Ш', u'Э', u'Щ', u'Ч', u'Ъ',
};

// The character of a keysym, 0 for none.
static char32_t keysym_character(unsigned long keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<char32_t>(keysym);
    if (keysym >= 0x6A1 && keysym <= 0x6FF) return cyrillic[keysym - 0x6A1];
    if (keysym >= 0x1000100 && keysym <= 0x110FFFF) return static_cast<char32_t>(keysym - 0x1000000);
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return static_cast<char32_t>('0' + keysym - 0xFFB0); // KP_0 ...
    switch (keysym) {
    case 0xFF80: return ' ';                  // KP_Space
    case 0xFFAA: return '*';                  // KP_Multiply
    case 0xFFAB: return '+';                  // KP_Add
    case 0xFFAC: return ',';                  // KP_Separator
    case 0xFFAD: return '-';                  // KP_Subtract
    case 0xFFAE: return '.';                  // KP_Decimal
    case 0xFFAF: return '/';                  // KP_Divide
    case 0xFFBD: return '=';                  // KP_Equal
    }
    return 0;
}

int x11_keysym_text(unsigned long keysym, char* text)
{
    char32_t c = keysym_character(keysym);
    int n = c == 0 ? 0 : utf8_from_unicode(c, text);
    text[n] = 0;
    return n;
}
