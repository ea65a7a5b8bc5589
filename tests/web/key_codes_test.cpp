// The browser's keys (KeyboardEvent.code and .key) as the machine takes them:
// the usage IDs of the code names, a key's text, and through the key
// translation the BIOS codes of both layouts, as a window gives them.
#include <gtest/gtest.h>

#include <cstdint>

#include "machine/key_translation.h"
#include "machine/web/key_codes.h"

TEST(UsageOfCode, NamesEachRunAndEachKeyOfTheTable)
{
    struct usage_case { const char* code; int usage; };
    const usage_case cases[] = {
        {"KeyA", 0x04}, {"KeyF", 0x09}, {"KeyZ", 0x1D}, {"Digit1", 0x1E}, {"Digit9", 0x26}, {"Digit0", 0x27},
        {"Enter", 0x28}, {"Escape", 0x29}, {"Backspace", 0x2A}, {"Tab", 0x2B}, {"Space", 0x2C},
        {"Minus", 0x2D}, {"Backquote", 0x35}, {"Slash", 0x38}, {"F1", 0x3A}, {"F10", 0x43}, {"F12", 0x45},
        {"F13", 0x68}, {"F24", 0x73}, {"Insert", 0x49}, {"Home", 0x4A}, {"PageUp", 0x4B}, {"Delete", 0x4C},
        {"End", 0x4D}, {"PageDown", 0x4E}, {"ArrowRight", 0x4F}, {"ArrowLeft", 0x50}, {"ArrowDown", 0x51},
        {"ArrowUp", 0x52}, {"NumpadEnter", 0x58}, {"Numpad1", 0x59}, {"Numpad9", 0x61}, {"Numpad0", 0x62},
        {"NumpadDecimal", 0x63}, {"NumpadSubtract", 0x56}, {"IntlBackslash", 0x64}, {"ShiftLeft", 0xE1},
        {"AltRight", 0xE6},
        // Not keys of the table: near misses of its runs, and nothing.
        {"Keya", 0}, {"KeyAA", 0}, {"Key", 0}, {"Digit10", 0}, {"F0", 0}, {"F25", 0}, {"Numpad10", 0},
        {"F1x", 0}, {"", 0}, {"Unidentified", 0},
    };
    for (const usage_case& c : cases) EXPECT_EQ(usage_of_code(c.code), c.usage) << c.code;
}

TEST(TextOfKey, OneCharacterIsTextAndANameIsNone)
{
    struct text_case { const char* key; const char* text; };
    const text_case cases[] = {
        {"a", "a"}, {"Д", "Д"}, {"ы", "ы"}, {" ", " "}, {"€", "€"}, {"😀", "😀"},
        {"Enter", ""}, {"Shift", ""}, {"Dead", ""}, {"F1", ""}, {"", ""}, {"дд", ""},
        {"\x80", ""}, // a lone continuation byte is no character
    };
    for (const text_case& c : cases) {
        char text[8] = "junk";
        text_of_key(c.key, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.key;
    }
    char small[2] = "x";
    text_of_key("Д", small, sizeof small); // two bytes do not fit with their NUL
    EXPECT_STREQ(small, "");
}

// What a browser sends for the same physical keys in the Latin and the
// Russian layout: the same scan code, each layout's character; Д, д and ы
// answer the questions.
TEST(KeyCodes, BothLayoutsGiveTheBiosCodesOfTheWindow)
{
    struct key_case { const char* code; const char* key; int modifiers; uint16_t bios; };
    const key_case cases[] = {
        {"KeyL", "l", 0, 0x266C}, {"KeyL", "д", 0, 0x26A4}, {"KeyL", "Д", key_shift, 0x2684},
        {"KeyS", "s", 0, 0x1F73}, {"KeyS", "ы", 0, 0x1FEB}, {"KeyY", "y", 0, 0x1579}, {"KeyN", "т", 0, 0x31E2},
        {"Digit1", "1", 0, 0x0231}, {"Period", ".", 0, 0x342E}, {"Slash", ".", key_shift, 0x352E},
        {"Enter", "Enter", 0, 0x1C0D}, {"NumpadEnter", "Enter", 0, 0x1C0D}, {"Escape", "Escape", 0, 0x011B},
        {"Backspace", "Backspace", 0, 0x0E08}, {"Tab", "Tab", 0, 0x0F09}, {"ArrowUp", "ArrowUp", 0, 0x4800},
        {"PageDown", "PageDown", 0, 0x5100}, {"F1", "F1", 0, 0x3B00}, {"Home", "Home", 0, 0x4700},
    };
    for (const key_case& c : cases) {
        char text[8];
        text_of_key(c.key, text, sizeof text);
        EXPECT_EQ(bios_key_code(usage_of_code(c.code), c.modifiers, text), c.bios) << c.code << " " << c.key;
    }
}
