// X key codes as USB usages, and keysyms as text: what the X11 window needs of
// the keyboard beyond what X's own key map tells (machine/window/x11_keys.h).
#include "machine/window/x11_keys.h"

#include "machine/cp866.h"
#include "machine/key_translation.h"

constexpr unsigned evdev_offset = 8;          // X key code of the kernel's code 0

// USB usage of the kernel's key codes (linux/input-event-codes.h) from the
// keypad's Enter to the Compose key; those before are the PC's scan codes.
constexpr unsigned first_own_code = 0x59;
static const uint8_t usage_of_evdev[0x80 - first_own_code] = {
//                                                                  x9    xA    xB    xC    xD    xE    xF
                                                                    0x87, 0x92, 0x93, 0x8A, 0x88, 0x8B, 0x8C, // 5x  Ro Katakana Hiragana Henkan KanaMode Muhenkan KPJpComma
    0x58, 0xE4, 0x54, 0x46, 0xE6, 0x00, 0x4A, 0x52, 0x4B, 0x50, 0x4F, 0x4D, 0x51, 0x4E, 0x49, 0x4C, // 6x  KPEnter RCtrl KP/ SysRq RAlt LineFeed Home Up PgUp Left Right End Down PgDn Ins Del
    0x00, 0x7F, 0x81, 0x80, 0x66, 0x67, 0x00, 0x48, 0x00, 0x85, 0x90, 0x91, 0x89, 0xE3, 0xE7, 0x65, // 7x  Macro Mute VolDn VolUp Power KP= KP+- Pause Scale KP, Hangeul Hanja Yen LMeta RMeta Compose
};
constexpr unsigned evdev_numlock = 0x45;      // where the PC had NumLock and Pause in one code

int x11_key_usage(unsigned keycode)
{
    if (keycode < evdev_offset) return 0;
    unsigned evdev = keycode - evdev_offset;
    if (evdev == evdev_numlock) return 0x53;
    if (evdev < first_own_code) return usage_of_plain_scan_code(static_cast<int>(evdev));
    return evdev - first_own_code < sizeof usage_of_evdev ? usage_of_evdev[evdev - first_own_code] : 0;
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
