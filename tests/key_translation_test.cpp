// The key translation: physical key (USB HID usage ID, as SDL's scancodes), the
// modifiers and the layout's text in, the BIOS keyboard read's code out.
#include <gtest/gtest.h>

#include "machine/keys.h"
#include "machine/key_translation.h"
#include "machine/key_usages.h"

// The keys the editor acts on go by their names in machine/keys.h, so those
// names are held to what a press of the key gives.
TEST(KeyTranslation, GivesTheCodesOfTheBiosKeyboardRead)
{
    // Each row is one key press with the code expected for it, so a new key or layout case needs
    // only a new row. In the Shift+1 row the key supplies 0x02 and the text "!" supplies 0x21,
    // which together make 0x0221. For д on L the key gives 0x26 and CP866 gives 0xA4, hence
    // 0x26A4.
    struct Case {
        // Only labels a failure; it is never passed to the translation, so its wording cannot
        // change a result.
        const char* what;
        // The modifiers are bits joined with |, as in key_ctrl | key_shift, and 0 means none held.
        // Usages 0 and 0x1000 are there as ids that must give code 0 even though text comes with
        // them.
        int usage, modifiers;
        // UTF-8 text the layout gave for the press; "" and nullptr both stand for no character. On
        // the keypad it settles which meaning applies: keypad 8 with "8" expects 0x4838, with ""
        // it expects key_up, whether or not Shift is held.
        const char* text;
        // High byte the scan code, low byte the character. A low byte of 0 is still a key, as in
        // 0x4B00 for Left or 0x0300 for Ctrl+2; only a whole value of 0 means that the press gives
        // nothing.
        uint16_t code;
    } cases[] = {
        // Characters come from the layout's text, the scan code from the key.
        {"a", usage_a, 0, "a", 0x1E61},
        {"Shift+a", usage_a, key_shift, "A", 0x1E41},
        {"z", usage_z, 0, "z", 0x2C7A},
        {"1", usage_1, 0, "1", 0x0231},
        {"Shift+1", usage_1, key_shift, "!", 0x0221},
        {"point", usage_period, 0, ".", 0x342E},
        {"minus", usage_minus, 0, "-", 0x0C2D},
        {"Space", usage_space, 0, " ", 0x3920},
        {"Russian д on L", usage_l, 0, "д", 0x26A4},
        {"Russian Д on L", usage_l, key_shift, "Д", 0x2684},
        {"Russian ы on S", usage_s, 0, "ы", 0x1FEB},
        {"Russian е on T", usage_t, 0, "е", 0x14A5},
        {"Russian Е on T", usage_t, key_shift, "Е", 0x1485},
        {"Russian ё on `", usage_grave, 0, "ё", 0x29F1},
        {"comma", usage_comma, 0, ",", 0x332C},
        {"Russian point on /", usage_slash, 0, ".", 0x352E},
        {"Russian comma on /", usage_slash, key_shift, ",", 0x352C},
        {"Russian б on the comma's key", usage_comma, 0, "б", 0x33A1},
        {"Russian ю on the point's key", usage_period, 0, "ю", 0x34EE},
        {"Russian ж on ;", usage_semicolon, 0, "ж", 0x27A6},
        {"German < on the 102nd key", usage_non_us_backslash, 0, "<", 0x563C},
        {"AltGr character", usage_e, key_alt_graph, "є", 0x12F3},
        // Keys without a character.
        {"Up", usage_up, 0, "", key_up},
        {"Down", usage_down, 0, nullptr, key_down},
        {"Left", usage_left, 0, "", 0x4B00},
        {"Right", usage_right, 0, "", 0x4D00},
        {"Home", usage_home, 0, "", key_home},
        {"End", usage_end, 0, "", key_end},
        {"PgUp", usage_pgup, 0, "", key_pgup},
        {"PgDn", usage_pgdn, 0, "", key_pgdn},
        {"Insert", usage_insert, 0, "", 0x5200},
        {"Delete", usage_delete, 0, "", 0x5300},
        {"Shift+Up", usage_up, key_shift, "", key_up},
        {"F1", usage_f1, 0, "", key_f1},
        {"F10", usage_f10, 0, "", 0x4400},
        {"Shift+F1", usage_f1, key_shift, "", 0x5400},
        {"Ctrl+F1", usage_f1, key_ctrl, "", 0x5E00},
        {"Alt+F10", usage_f10, key_alt, "", 0x7100},
        // Control characters of their own.
        {"Esc", usage_esc, 0, "", key_esc},
        {"Enter", usage_enter, 0, "", key_enter},
        {"keypad Enter", usage_keypad_enter, 0, "", key_enter},
        {"Ctrl+Enter", usage_enter, key_ctrl, "", 0x1C0A},
        {"Backspace", usage_backspace, 0, "", key_backspace},
        {"Ctrl+Backspace", usage_backspace, key_ctrl, "", 0x0E7F},
        {"Tab", usage_tab, 0, "", key_tab},
        {"Shift+Tab", usage_tab, key_shift, "", key_shift_tab},
        // Ctrl and Alt.
        {"Ctrl+A", usage_a, key_ctrl, "", 0x1E01},
        {"Ctrl+Z", usage_z, key_ctrl, "", 0x2C1A},
        {"Ctrl+Shift+L", usage_l, key_ctrl | key_shift, "", 0x260C},
        {"Ctrl+[", usage_left_bracket, key_ctrl, "", 0x1A1B},
        {"Ctrl+2", usage_2, key_ctrl, "", 0x0300},
        {"Ctrl+6", usage_6, key_ctrl, "", 0x071E},
        {"Ctrl+Home", usage_home, key_ctrl, "", 0x7700},
        {"Ctrl+PgUp", usage_pgup, key_ctrl, "", 0x8400},
        {"Ctrl+Left", usage_left, key_ctrl, "", 0x7300},
        {"Alt+A", usage_a, key_alt, "a", 0x1E00},
        {"Alt+L on a Russian layout", usage_l, key_alt, "д", 0x2600},
        {"Alt+1", usage_1, key_alt, "", 0x7800},
        {"Alt+0", usage_0, key_alt, "", 0x8100},
        {"Alt+minus", usage_minus, key_alt, "", 0x8200},
        {"AltGr without a character is Alt", usage_a, key_alt_graph, "", 0x1E00},
        // The keypad: digits with NumLock on, the cursor keys with it off.
        {"keypad 8, NumLock on", usage_keypad_8, 0, "8", 0x4838},
        {"keypad 8, NumLock off", usage_keypad_8, 0, "", key_up},
        {"keypad 1, NumLock off", usage_keypad_1, 0, "", key_end},
        {"keypad 0, NumLock on", usage_keypad_0, 0, "0", 0x5230},
        {"keypad point, NumLock on", usage_keypad_point, 0, ".", 0x532E},
        {"keypad point, Russian layout", usage_keypad_point, 0, ",", 0x532E},
        {"keypad point, NumLock off", usage_keypad_point, 0, "", 0x5300},
        {"Shift+keypad 8, NumLock off: the layout gives the digit", usage_keypad_8, key_shift, "8", 0x4838},
        {"Shift+keypad 8, NumLock on: Shift cancels it, no text", usage_keypad_8, key_shift, "", key_up},
        {"Shift+keypad 1, NumLock on", usage_keypad_1, key_shift, "", key_end},
        {"Ctrl+keypad 1", usage_keypad_1, key_ctrl, "", 0x7500},
        {"keypad /", usage_keypad_slash, 0, "/", 0x352F},
        {"keypad -", usage_keypad_minus, 0, "-", 0x4A2D},
        // Keys the BIOS keyboard read gave nothing for.
        {"F11", usage_f11, 0, "", 0},
        {"keypad 5, NumLock off", usage_keypad_5, 0, "", 0},
        {"Ctrl+Up", usage_up, key_ctrl, "", 0},
        {"Alt+Up", usage_up, key_alt, "", 0},
        {"Ctrl+Alt+A", usage_a, key_ctrl | key_alt, "", 0},
        {"Caps Lock", usage_caps_lock, 0, "", 0},
        {"left Shift", usage_left_shift, key_shift, "", 0},
        {"left Ctrl", usage_left_ctrl, key_ctrl, "", 0},
        {"right Alt", usage_right_alt, key_alt_graph, "", 0},
        {"a letter without text (dead key)", usage_a, 0, "", 0},
        {"unknown usage", 0, 0, "x", 0},
        {"usage past the table", 0x1000, 0, "x", 0},
        {"a character CP866 lacks", usage_e, 0, "€", 0},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row. The
    // message is built only on failure, and it calls the translation again to print the result in
    // hex, since 0x1E61 would otherwise read as 7777.
    for (const Case& c : cases)
        EXPECT_EQ(bios_key_code(c.usage, c.modifiers, c.text), c.code)
            << c.what << ": got 0x" << std::hex << bios_key_code(c.usage, c.modifiers, c.text);
}

// Only the first character counts: "дом" gives 0xA4, the code of д alone. The euro sign, which
// CP866 lacks, gives -1 here, while the table above expects code 0 for a key press that carries
// it.
TEST(KeyTranslation, TextCharacterIsTheFirstCharacterInCp866)
{
    // The rows cover ASCII, Cyrillic letters, a sign from the end of the code page, and then the
    // inputs that hold no usable character.
    struct Case {
        // "\xD0" is the first byte of a two-byte UTF-8 sequence with the string's end where the
        // second should be, so it must count as no character.
        const char* text;
        // An int, so that -1 stays apart from all byte values: Д must come back as 0x84, or 132,
        // and not as a negative signed char.
        int character;
    } cases[] = {
        {"a", 'a'}, {"Д", 0x84}, {"я", 0xEF}, {"Ё", 0xF0}, {"№", 0xFC}, {"дом", 0xA4},
        {"", -1}, {nullptr, -1}, {"€", -1}, {"\xD0", -1},
    };
    // The text itself names the failing row, and the null row, which has none, is shown as "null".
    for (const Case& c : cases) EXPECT_EQ(text_character(c.text), c.character) << (c.text ? c.text : "null");
}
