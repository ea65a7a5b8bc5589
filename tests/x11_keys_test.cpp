// The X11 window's keys: each X key code as the USB usage SDL names the same
// key by, for every key the key translation knows, and the layout's keysyms
// as the characters the SDL window was given for them.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#define XK_CYRILLIC
#define XK_LATIN1
#define XK_MISCELLANY
#include <X11/keysymdef.h>
#include <SDL_scancode.h>

#include <string>

#include "machine/key_translation.h"
#include "machine/window/x11_keys.h"

constexpr unsigned evdev_to_x = 8;            // X servers on Linux number the kernel's keys from 8

// The kernel's name of each key beside SDL's: two tables written apart.
struct key_pair {
    int evdev;
    SDL_Scancode sdl;
};
static const key_pair pairs[] = {
    {KEY_A, SDL_SCANCODE_A}, {KEY_B, SDL_SCANCODE_B}, {KEY_C, SDL_SCANCODE_C}, {KEY_D, SDL_SCANCODE_D},
    {KEY_E, SDL_SCANCODE_E}, {KEY_F, SDL_SCANCODE_F}, {KEY_G, SDL_SCANCODE_G}, {KEY_H, SDL_SCANCODE_H},
    {KEY_I, SDL_SCANCODE_I}, {KEY_J, SDL_SCANCODE_J}, {KEY_K, SDL_SCANCODE_K}, {KEY_L, SDL_SCANCODE_L},
    {KEY_M, SDL_SCANCODE_M}, {KEY_N, SDL_SCANCODE_N}, {KEY_O, SDL_SCANCODE_O}, {KEY_P, SDL_SCANCODE_P},
    {KEY_Q, SDL_SCANCODE_Q}, {KEY_R, SDL_SCANCODE_R}, {KEY_S, SDL_SCANCODE_S}, {KEY_T, SDL_SCANCODE_T},
    {KEY_U, SDL_SCANCODE_U}, {KEY_V, SDL_SCANCODE_V}, {KEY_W, SDL_SCANCODE_W}, {KEY_X, SDL_SCANCODE_X},
    {KEY_Y, SDL_SCANCODE_Y}, {KEY_Z, SDL_SCANCODE_Z}, {KEY_1, SDL_SCANCODE_1}, {KEY_2, SDL_SCANCODE_2},
    {KEY_3, SDL_SCANCODE_3}, {KEY_4, SDL_SCANCODE_4}, {KEY_5, SDL_SCANCODE_5}, {KEY_6, SDL_SCANCODE_6},
    {KEY_7, SDL_SCANCODE_7}, {KEY_8, SDL_SCANCODE_8}, {KEY_9, SDL_SCANCODE_9}, {KEY_0, SDL_SCANCODE_0},
    {KEY_ENTER, SDL_SCANCODE_RETURN}, {KEY_ESC, SDL_SCANCODE_ESCAPE}, {KEY_BACKSPACE, SDL_SCANCODE_BACKSPACE},
    {KEY_TAB, SDL_SCANCODE_TAB}, {KEY_SPACE, SDL_SCANCODE_SPACE}, {KEY_MINUS, SDL_SCANCODE_MINUS},
    {KEY_EQUAL, SDL_SCANCODE_EQUALS}, {KEY_LEFTBRACE, SDL_SCANCODE_LEFTBRACKET},
    {KEY_RIGHTBRACE, SDL_SCANCODE_RIGHTBRACKET}, {KEY_BACKSLASH, SDL_SCANCODE_BACKSLASH},
    {KEY_SEMICOLON, SDL_SCANCODE_SEMICOLON}, {KEY_APOSTROPHE, SDL_SCANCODE_APOSTROPHE},
    {KEY_GRAVE, SDL_SCANCODE_GRAVE}, {KEY_COMMA, SDL_SCANCODE_COMMA}, {KEY_DOT, SDL_SCANCODE_PERIOD},
    {KEY_SLASH, SDL_SCANCODE_SLASH}, {KEY_F1, SDL_SCANCODE_F1}, {KEY_F2, SDL_SCANCODE_F2},
    {KEY_F3, SDL_SCANCODE_F3}, {KEY_F4, SDL_SCANCODE_F4}, {KEY_F5, SDL_SCANCODE_F5}, {KEY_F6, SDL_SCANCODE_F6},
    {KEY_F7, SDL_SCANCODE_F7}, {KEY_F8, SDL_SCANCODE_F8}, {KEY_F9, SDL_SCANCODE_F9}, {KEY_F10, SDL_SCANCODE_F10},
    {KEY_F11, SDL_SCANCODE_F11}, {KEY_F12, SDL_SCANCODE_F12}, {KEY_INSERT, SDL_SCANCODE_INSERT},
    {KEY_HOME, SDL_SCANCODE_HOME}, {KEY_PAGEUP, SDL_SCANCODE_PAGEUP}, {KEY_DELETE, SDL_SCANCODE_DELETE},
    {KEY_END, SDL_SCANCODE_END}, {KEY_PAGEDOWN, SDL_SCANCODE_PAGEDOWN}, {KEY_RIGHT, SDL_SCANCODE_RIGHT},
    {KEY_LEFT, SDL_SCANCODE_LEFT}, {KEY_DOWN, SDL_SCANCODE_DOWN}, {KEY_UP, SDL_SCANCODE_UP},
    {KEY_KPSLASH, SDL_SCANCODE_KP_DIVIDE}, {KEY_KPASTERISK, SDL_SCANCODE_KP_MULTIPLY},
    {KEY_KPMINUS, SDL_SCANCODE_KP_MINUS}, {KEY_KPPLUS, SDL_SCANCODE_KP_PLUS}, {KEY_KPENTER, SDL_SCANCODE_KP_ENTER},
    {KEY_KP1, SDL_SCANCODE_KP_1}, {KEY_KP2, SDL_SCANCODE_KP_2}, {KEY_KP3, SDL_SCANCODE_KP_3},
    {KEY_KP4, SDL_SCANCODE_KP_4}, {KEY_KP5, SDL_SCANCODE_KP_5}, {KEY_KP6, SDL_SCANCODE_KP_6},
    {KEY_KP7, SDL_SCANCODE_KP_7}, {KEY_KP8, SDL_SCANCODE_KP_8}, {KEY_KP9, SDL_SCANCODE_KP_9},
    {KEY_KP0, SDL_SCANCODE_KP_0}, {KEY_KPDOT, SDL_SCANCODE_KP_PERIOD}, {KEY_102ND, SDL_SCANCODE_NONUSBACKSLASH},
    // the modifiers, which the window tells Alt from AltGr by
    {KEY_LEFTCTRL, SDL_SCANCODE_LCTRL}, {KEY_RIGHTCTRL, SDL_SCANCODE_RCTRL}, {KEY_LEFTSHIFT, SDL_SCANCODE_LSHIFT},
    {KEY_RIGHTSHIFT, SDL_SCANCODE_RSHIFT}, {KEY_LEFTALT, SDL_SCANCODE_LALT}, {KEY_RIGHTALT, SDL_SCANCODE_RALT},
    {KEY_CAPSLOCK, SDL_SCANCODE_CAPSLOCK}, {KEY_NUMLOCK, SDL_SCANCODE_NUMLOCKCLEAR},
};

TEST(X11Keys, EachKeyCodeIsTheUsageSdlNamesTheKeyBy)
{
    for (const key_pair& p : pairs)
        EXPECT_EQ(x11_key_usage(p.evdev + evdev_to_x), static_cast<int>(p.sdl)) << "the kernel's key " << p.evdev;
}

// A key the translation gives a BIOS code for (any key with a character does)
// is one of the pairs above, and exactly one X key code names it. But the
// ISO keyboard's key beside Enter (usage 0x32): the kernel reports it as
// the backslash key, so neither window ever sees that usage.
TEST(X11Keys, EveryKeyTheTranslationKnowsHasOneKeyCode)
{
    constexpr int non_us_hash = 0x32;
    for (int usage = 0; usage < 0x100; usage++) {
        if (bios_key_code(usage, 0, "x") == 0 || usage == non_us_hash) continue;
        int listed = 0, codes = 0;
        for (const key_pair& p : pairs) listed += static_cast<int>(p.sdl) == usage;
        for (unsigned keycode = 0; keycode < 256; keycode++) codes += x11_key_usage(keycode) == usage;
        EXPECT_EQ(listed, 1) << "usage 0x" << std::hex << usage << " is not in the table of pairs";
        EXPECT_EQ(codes, 1) << "usage 0x" << std::hex << usage << ": X key codes naming it";
    }
    EXPECT_EQ(x11_key_usage(0), 0) << "below the kernel's first key";
    EXPECT_EQ(x11_key_usage(255), 0) << "a spare code a tool maps a keysym to";
}

static std::string text_of(unsigned long keysym)
{
    char text[8];
    int n = x11_keysym_text(keysym, text);
    EXPECT_EQ(n, static_cast<int>(std::string(text).size())) << "keysym 0x" << std::hex << keysym;
    return text;
}

TEST(X11Keys, CyrillicKeysymsAreTheirLetters)
{
    struct Case {
        unsigned long keysym;
        const char* text;
    } cases[] = {
        {XK_Cyrillic_a, "а"}, {XK_Cyrillic_be, "б"}, {XK_Cyrillic_ve, "в"}, {XK_Cyrillic_ghe, "г"},
        {XK_Cyrillic_de, "д"}, {XK_Cyrillic_ie, "е"}, {XK_Cyrillic_io, "ё"}, {XK_Cyrillic_zhe, "ж"},
        {XK_Cyrillic_ze, "з"}, {XK_Cyrillic_i, "и"}, {XK_Cyrillic_shorti, "й"}, {XK_Cyrillic_ka, "к"},
        {XK_Cyrillic_el, "л"}, {XK_Cyrillic_em, "м"}, {XK_Cyrillic_en, "н"}, {XK_Cyrillic_o, "о"},
        {XK_Cyrillic_pe, "п"}, {XK_Cyrillic_er, "р"}, {XK_Cyrillic_es, "с"}, {XK_Cyrillic_te, "т"},
        {XK_Cyrillic_u, "у"}, {XK_Cyrillic_ef, "ф"}, {XK_Cyrillic_ha, "х"}, {XK_Cyrillic_tse, "ц"},
        {XK_Cyrillic_che, "ч"}, {XK_Cyrillic_sha, "ш"}, {XK_Cyrillic_shcha, "щ"}, {XK_Cyrillic_hardsign, "ъ"},
        {XK_Cyrillic_yeru, "ы"}, {XK_Cyrillic_softsign, "ь"}, {XK_Cyrillic_e, "э"}, {XK_Cyrillic_yu, "ю"},
        {XK_Cyrillic_ya, "я"},
        {XK_Cyrillic_A, "А"}, {XK_Cyrillic_BE, "Б"}, {XK_Cyrillic_VE, "В"}, {XK_Cyrillic_GHE, "Г"},
        {XK_Cyrillic_DE, "Д"}, {XK_Cyrillic_IE, "Е"}, {XK_Cyrillic_IO, "Ё"}, {XK_Cyrillic_ZHE, "Ж"},
        {XK_Cyrillic_ZE, "З"}, {XK_Cyrillic_I, "И"}, {XK_Cyrillic_SHORTI, "Й"}, {XK_Cyrillic_KA, "К"},
        {XK_Cyrillic_EL, "Л"}, {XK_Cyrillic_EM, "М"}, {XK_Cyrillic_EN, "Н"}, {XK_Cyrillic_O, "О"},
        {XK_Cyrillic_PE, "П"}, {XK_Cyrillic_ER, "Р"}, {XK_Cyrillic_ES, "С"}, {XK_Cyrillic_TE, "Т"},
        {XK_Cyrillic_U, "У"}, {XK_Cyrillic_EF, "Ф"}, {XK_Cyrillic_HA, "Х"}, {XK_Cyrillic_TSE, "Ц"},
        {XK_Cyrillic_CHE, "Ч"}, {XK_Cyrillic_SHA, "Ш"}, {XK_Cyrillic_SHCHA, "Щ"}, {XK_Cyrillic_HARDSIGN, "Ъ"},
        {XK_Cyrillic_YERU, "Ы"}, {XK_Cyrillic_SOFTSIGN, "Ь"}, {XK_Cyrillic_E, "Э"}, {XK_Cyrillic_YU, "Ю"},
        {XK_Cyrillic_YA, "Я"},
        // the Ukrainian and Belarusian letters CP866 has, and the number sign
        {XK_Ukrainian_ie, "є"}, {XK_Ukrainian_YI, "Ї"}, {XK_Byelorussian_shortu, "ў"}, {XK_numerosign, "№"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.keysym), c.text) << "keysym 0x" << std::hex << c.keysym;
}

// What the question keys and the numbers are typed with in either layout,
// the keypad's digits, and keys of no character.
TEST(X11Keys, OtherKeysymsAreTheirCharactersOrNone)
{
    struct Case {
        unsigned long keysym;
        const char* text;
    } cases[] = {
        {XK_y, "y"}, {XK_Y, "Y"}, {XK_n, "n"}, {XK_0, "0"}, {XK_period, "."}, {XK_minus, "-"}, {XK_space, " "},
        {XK_asciitilde, "~"}, {XK_nobreakspace, "\u00A0"}, {XK_eacute, "é"}, {XK_ydiaeresis, "ÿ"},
        {0x1000401, "Ё"}, {0x10020AC, "€"}, {0x101F600, "\U0001F600"}, // Unicode keysyms
        {XK_KP_0, "0"}, {XK_KP_9, "9"}, {XK_KP_Decimal, "."}, {XK_KP_Separator, ","}, {XK_KP_Add, "+"},
        {XK_KP_Subtract, "-"}, {XK_KP_Multiply, "*"}, {XK_KP_Divide, "/"},
        {XK_Return, ""}, {XK_KP_Enter, ""}, {XK_Escape, ""}, {XK_F1, ""}, {XK_Shift_L, ""}, {XK_KP_End, ""},
        {0, ""}, {0x7F, ""}, {0x9F, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.keysym), c.text) << "keysym 0x" << std::hex << c.keysym;
}
