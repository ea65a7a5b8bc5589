// The key translation: physical key (USB HID usage ID, as SDL's scancodes), the
// modifiers and the layout's text in, the BIOS keyboard read's code out.
#include <gtest/gtest.h>

#include "machine/keys.h"
#include "machine/key_translation.h"

// USB HID usage IDs of the keys below.
enum : int {
    A = 0x04, E = 0x08, L = 0x0F, S = 0x16, T = 0x17, Z = 0x1D, DIGIT_1 = 0x1E, DIGIT_2 = 0x1F, DIGIT_6 = 0x23,
    DIGIT_0 = 0x27, ENTER = 0x28, ESC = 0x29, BACKSPACE = 0x2A, TAB = 0x2B, SPACE = 0x2C, MINUS = 0x2D,
    LEFT_BRACKET = 0x2F, SEMICOLON = 0x33, GRAVE = 0x35, COMMA = 0x36, PERIOD = 0x37, SLASH = 0x38, CAPS_LOCK = 0x39, F1 = 0x3A,
    F10 = 0x43, F11 = 0x44, INSERT = 0x49, HOME = 0x4A, PAGE_UP = 0x4B, DELETE = 0x4C, END = 0x4D,
    PAGE_DOWN = 0x4E, RIGHT = 0x4F, LEFT = 0x50, DOWN = 0x51, UP = 0x52, KP_SLASH = 0x54, KP_MINUS = 0x56,
    KP_ENTER = 0x58, KP_1 = 0x59, KP_5 = 0x5D, KP_8 = 0x60, KP_0 = 0x62, KP_POINT = 0x63, NON_US_BACKSLASH = 0x64,
    LEFT_CTRL = 0xE0, LEFT_SHIFT = 0xE1, RIGHT_ALT = 0xE6,
};

// The keys the editor acts on go by their names in machine/keys.h, so those
// names are held to what a press of the key gives.
TEST(KeyTranslation, GivesTheCodesOfTheBiosKeyboardRead)
{
    struct Case {
        const char* what;
        int usage, modifiers;
        const char* text;
        uint16_t code;
    } cases[] = {
        // Characters come from the layout's text, the scan code from the key.
        {"a", A, 0, "a", 0x1E61},
        {"Shift+a", A, key_shift, "A", 0x1E41},
        {"z", Z, 0, "z", 0x2C7A},
        {"1", DIGIT_1, 0, "1", 0x0231},
        {"Shift+1", DIGIT_1, key_shift, "!", 0x0221},
        {"point", PERIOD, 0, ".", 0x342E},
        {"minus", MINUS, 0, "-", 0x0C2D},
        {"Space", SPACE, 0, " ", 0x3920},
        {"Russian д on L", L, 0, "д", 0x26A4},
        {"Russian Д on L", L, key_shift, "Д", 0x2684},
        {"Russian ы on S", S, 0, "ы", 0x1FEB},
        {"Russian е on T", T, 0, "е", 0x14A5},
        {"Russian Е on T", T, key_shift, "Е", 0x1485},
        {"Russian ё on `", GRAVE, 0, "ё", 0x29F1},
        {"comma", COMMA, 0, ",", 0x332C},
        {"Russian point on /", SLASH, 0, ".", 0x352E},
        {"Russian comma on /", SLASH, key_shift, ",", 0x352C},
        {"Russian б on the comma's key", COMMA, 0, "б", 0x33A1},
        {"Russian ю on the point's key", PERIOD, 0, "ю", 0x34EE},
        {"Russian ж on ;", SEMICOLON, 0, "ж", 0x27A6},
        {"German < on the 102nd key", NON_US_BACKSLASH, 0, "<", 0x563C},
        {"AltGr character", E, key_alt_graph, "є", 0x12F3},
        // Keys without a character.
        {"Up", UP, 0, "", key_up},
        {"Down", DOWN, 0, nullptr, key_down},
        {"Left", LEFT, 0, "", 0x4B00},
        {"Right", RIGHT, 0, "", 0x4D00},
        {"Home", HOME, 0, "", key_home},
        {"End", END, 0, "", key_end},
        {"PgUp", PAGE_UP, 0, "", key_pgup},
        {"PgDn", PAGE_DOWN, 0, "", key_pgdn},
        {"Insert", INSERT, 0, "", 0x5200},
        {"Delete", DELETE, 0, "", 0x5300},
        {"Shift+Up", UP, key_shift, "", key_up},
        {"F1", F1, 0, "", key_f1},
        {"F10", F10, 0, "", 0x4400},
        {"Shift+F1", F1, key_shift, "", 0x5400},
        {"Ctrl+F1", F1, key_ctrl, "", 0x5E00},
        {"Alt+F10", F10, key_alt, "", 0x7100},
        // Control characters of their own.
        {"Esc", ESC, 0, "", key_esc},
        {"Enter", ENTER, 0, "", key_enter},
        {"keypad Enter", KP_ENTER, 0, "", key_enter},
        {"Ctrl+Enter", ENTER, key_ctrl, "", 0x1C0A},
        {"Backspace", BACKSPACE, 0, "", key_backspace},
        {"Ctrl+Backspace", BACKSPACE, key_ctrl, "", 0x0E7F},
        {"Tab", TAB, 0, "", key_tab},
        {"Shift+Tab", TAB, key_shift, "", key_shift_tab},
        // Ctrl and Alt.
        {"Ctrl+A", A, key_ctrl, "", 0x1E01},
        {"Ctrl+Z", Z, key_ctrl, "", 0x2C1A},
        {"Ctrl+Shift+L", L, key_ctrl | key_shift, "", 0x260C},
        {"Ctrl+[", LEFT_BRACKET, key_ctrl, "", 0x1A1B},
        {"Ctrl+2", DIGIT_2, key_ctrl, "", 0x0300},
        {"Ctrl+6", DIGIT_6, key_ctrl, "", 0x071E},
        {"Ctrl+Home", HOME, key_ctrl, "", 0x7700},
        {"Ctrl+PgUp", PAGE_UP, key_ctrl, "", 0x8400},
        {"Ctrl+Left", LEFT, key_ctrl, "", 0x7300},
        {"Alt+A", A, key_alt, "a", 0x1E00},
        {"Alt+L on a Russian layout", L, key_alt, "д", 0x2600},
        {"Alt+1", DIGIT_1, key_alt, "", 0x7800},
        {"Alt+0", DIGIT_0, key_alt, "", 0x8100},
        {"Alt+minus", MINUS, key_alt, "", 0x8200},
        {"AltGr without a character is Alt", A, key_alt_graph, "", 0x1E00},
        // The keypad: digits with NumLock on, the cursor keys with it off.
        {"keypad 8, NumLock on", KP_8, 0, "8", 0x4838},
        {"keypad 8, NumLock off", KP_8, 0, "", key_up},
        {"keypad 1, NumLock off", KP_1, 0, "", key_end},
        {"keypad 0, NumLock on", KP_0, 0, "0", 0x5230},
        {"keypad point, NumLock on", KP_POINT, 0, ".", 0x532E},
        {"keypad point, Russian layout", KP_POINT, 0, ",", 0x532E},
        {"keypad point, NumLock off", KP_POINT, 0, "", 0x5300},
        {"Shift+keypad 8, NumLock off: the layout gives the digit", KP_8, key_shift, "8", 0x4838},
        {"Shift+keypad 8, NumLock on: Shift cancels it, no text", KP_8, key_shift, "", key_up},
        {"Shift+keypad 1, NumLock on", KP_1, key_shift, "", key_end},
        {"Ctrl+keypad 1", KP_1, key_ctrl, "", 0x7500},
        {"keypad /", KP_SLASH, 0, "/", 0x352F},
        {"keypad -", KP_MINUS, 0, "-", 0x4A2D},
        // Keys the BIOS keyboard read gave nothing for.
        {"F11", F11, 0, "", 0},
        {"keypad 5, NumLock off", KP_5, 0, "", 0},
        {"Ctrl+Up", UP, key_ctrl, "", 0},
        {"Alt+Up", UP, key_alt, "", 0},
        {"Ctrl+Alt+A", A, key_ctrl | key_alt, "", 0},
        {"Caps Lock", CAPS_LOCK, 0, "", 0},
        {"left Shift", LEFT_SHIFT, key_shift, "", 0},
        {"left Ctrl", LEFT_CTRL, key_ctrl, "", 0},
        {"right Alt", RIGHT_ALT, key_alt_graph, "", 0},
        {"a letter without text (dead key)", A, 0, "", 0},
        {"unknown usage", 0, 0, "x", 0},
        {"usage past the table", 0x1000, 0, "x", 0},
        {"a character CP866 lacks", E, 0, "€", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bios_key_code(c.usage, c.modifiers, c.text), c.code)
            << c.what << ": got 0x" << std::hex << bios_key_code(c.usage, c.modifiers, c.text);
}

TEST(KeyTranslation, TextCharacterIsTheFirstCharacterInCp866)
{
    struct Case {
        const char* text;
        int character;
    } cases[] = {
        {"a", 'a'}, {"Д", 0x84}, {"я", 0xEF}, {"Ё", 0xF0}, {"№", 0xFC}, {"дом", 0xA4},
        {"", -1}, {nullptr, -1}, {"€", -1}, {"\xD0", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(text_character(c.text), c.character) << (c.text ? c.text : "null");
}
