// Windows key messages to BIOS codes: every scan code names the key whose BIOS
// scan code it is, the keys as Wine reports them (US and Russian layout, the
// keypad with NumLock on and off), and the UTF-16 of WM_CHAR as text.
#include <gtest/gtest.h>

#include <string>

#include "machine/key_translation.h"
#include "machine/window/key_translation_windows.h"

// The key a scan code names has that scan code in the BIOS's codes too.
TEST(KeyMessages, EachScanCodeNamesTheKeyWithThatBiosScanCode)
{
    for (bool extended : {false, true}) {
        for (int scan = 0; scan < 0x80; scan++) {
            uint16_t code = bios_key_code(usage_of_scan_code(scan, extended), 0, "a");
            if (code != 0) {
                EXPECT_EQ(code >> 8, scan) << "scan " << scan << (extended ? " extended" : "");
            }
        }
    }
    // Every key of the main block and the keypad is known, modifiers and locks
    // included (they count as a usage the translation gives no code for).
    for (int scan = 0x01; scan <= 0x58; scan++) {
        if (scan != 0x55) {
            EXPECT_NE(usage_of_scan_code(scan, false), 0) << "scan " << scan;
        }
    }
}

TEST(KeyMessages, KeysAsWineReportsThemGiveTheBiosCodes)
{
    struct Case {
        int scan;
        bool extended;
        int modifiers;
        const wchar_t* chars;                  // the WM_CHAR that followed, if any
        uint16_t code;
    } cases[] = {
        {0x01, false, 0, L"\x1b", 0x011B},          // Esc
        {0x1C, false, 0, L"\r", 0x1C0D},            // Enter
        {0x1C, true, 0, L"\r", 0x1C0D},             // keypad Enter
        {0x1C, false, key_ctrl, L"\n", 0x1C0A},     // Ctrl+Enter
        {0x0F, false, 0, L"\t", 0x0F09},            // Tab
        {0x0F, false, key_shift, L"\t", 0x0F00},    // Shift+Tab: the text is no character
        {0x0E, false, 0, L"\b", 0x0E08},            // Backspace
        {0x4B, true, 0, L"", 0x4B00},               // Left
        {0x4D, true, 0, L"", 0x4D00},               // Right
        {0x48, true, 0, L"", 0x4800},               // Up
        {0x50, true, 0, L"", 0x5000},               // Down
        {0x47, true, 0, L"", 0x4700},               // Home
        {0x4F, true, 0, L"", 0x4F00},               // End
        {0x49, true, 0, L"", 0x4900},               // PgUp
        {0x51, true, 0, L"", 0x5100},               // PgDn
        {0x53, true, 0, L"", 0x5300},               // Delete
        {0x02, false, 0, L"1", 0x0231},             // 1
        {0x0B, false, 0, L"0", 0x0B30},             // 0
        {0x0C, false, 0, L"-", 0x0C2D},             // -
        {0x4A, false, 0, L"-", 0x4A2D},             // keypad -
        {0x4E, false, 0, L"+", 0x4E2B},             // keypad +
        {0x34, false, 0, L".", 0x342E},             // . (US)
        {0x12, false, 0, L"e", 0x1265},             // e (US)
        {0x12, false, key_shift, L"E", 0x1245},     // E (US)
        {0x47, false, 0, L"7", 0x4737},             // keypad 7, NumLock on
        {0x47, false, 0, L"", 0x4700},              // keypad 7, NumLock off: Home
        {0x4B, false, 0, L"", 0x4B00},              // keypad 4, NumLock off: Left
        {0x53, false, 0, L".", 0x532E},             // keypad point (US)
        {0x53, false, 0, L",", 0x532E},             // keypad point (ru): '.' as the BIOS gave it
        {0x53, false, 0, L"", 0x5300},              // keypad point, NumLock off: Delete
        {0x26, false, 0, L"\x0434", 0x26A4},        // д (ru, the L key)
        {0x26, false, key_shift, L"\x0414", 0x2684},// Д
        {0x1F, false, 0, L"\x044B", 0x1FEB},        // ы (ru, the S key)
        {0x14, false, 0, L"\x0435", 0x14A5},        // е (ru, the T key)
        {0x14, false, key_shift, L"\x0415", 0x1485},// Е
        {0x35, false, 0, L".", 0x352E},             // . (ru, the slash key)
        {0x1E, false, key_ctrl, L"\x01", 0x1E01},   // Ctrl+A
        {0x1C, false, key_alt, L"", 0x0000},        // Alt+Enter: the window's, not the program's
        {0x3B, false, 0, L"", 0x3B00},              // F1
    };
    for (const Case& c : cases) {
        char text[32];
        key_text_from_utf16(c.chars, static_cast<int>(std::wcslen(c.chars)), text, sizeof text);
        EXPECT_EQ(bios_key_code(usage_of_scan_code(c.scan, c.extended), c.modifiers, text), c.code)
            << std::hex << "scan " << c.scan << (c.extended ? " extended" : "") << " modifiers " << c.modifiers;
    }
}

TEST(KeyMessages, Utf16BecomesTheTextOfTheKey)
{
    struct Case {
        std::wstring units;
        std::string text;
    } cases[] = {
        {L"a", "a"},
        {L"\x0434", "\xD0\xB4"},                        // д
        {L"\x20AC", "\xE2\x82\xAC"},                    // €
        {{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"}, // a surrogate pair joined
        {{wchar_t(0xD83D)}, ""},                        // a lone high surrogate
        {{wchar_t(0xDE00), L'x'}, "x"},                 // a lone low one
        {L"\t\r\x1b\x7f", ""},                          // control characters
        {L"1\x0434", "1\xD0\xB4"},
    };
    for (const Case& c : cases) {
        char text[32];
        key_text_from_utf16(c.units.data(), static_cast<int>(c.units.size()), text, sizeof text);
        EXPECT_EQ(std::string(text), c.text);
    }
    char small[4];                                      // never past the end
    key_text_from_utf16(L"\x0434\x0434\x0434", 3, small, sizeof small);
    EXPECT_EQ(std::string(small), "\xD0\xB4");
}
