// Keys from a terminal's bytes: each key's common sequences, control
// characters, text in each character set, Esc against a sequence's start,
// bracketed paste, and bytes split anywhere across reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/charsets.h"
#include "machine/cp866.h"
#include "machine/keys.h"
#include "machine/terminal_keys.h"

// Feeds byte strings to terminal_keys and compares the 16-bit key codes that come back, the scan
// code in the high byte and the character in the low one. Most checks go through keys_of, which
// resets the decoder, passes the whole string in one call and expects every byte used. The cut-off
// and paste tests call terminal_keys themselves, because they need at_end false, little room for
// keys, or several calls in a row. The decoder is shared between calls, so independent inputs
// start with terminal_keys_reset.
static std::vector<uint16_t> keys_of(const std::string& bytes, terminal_charset charset = charset_utf8, bool at_end = true)
{
    terminal_keys_reset();
    uint16_t keys[4096];
    int count;
    int used = terminal_keys(bytes.data(), static_cast<int>(bytes.size()), charset, at_end, keys, 4096, &count);
    EXPECT_EQ(used, static_cast<int>(bytes.size())) << "bytes left";
    return std::vector<uint16_t>(keys, keys + count);
}

// One row of the table; an empty keys list means the bytes must be used up without giving a key.
struct key_case {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> keys;
};

TEST(TerminalKeys, EachKeyInItsVariants)
{
    // A shifted symbol keeps its key's high byte: 1 is 0x0231 and ! is 0x0221. A modifier may
    // change the code or not: Shift+Up stays key_up, while Shift+F1 becomes 0x5400.
    const key_case cases[] = {
        {"Up, normal and application", "\033[A\033OA", {key_up, key_up}},
        {"Down", "\033[B\033OB", {key_down, key_down}},
        {"Right, Left", "\033[C\033[D\033OC\033OD", {0x4D00, 0x4B00, 0x4D00, 0x4B00}},
        {"Home: xterm, SS3, vt220, rxvt", "\033[H\033OH\033[1~\033[7~", {key_home, key_home, key_home, key_home}},
        {"End", "\033[F\033OF\033[4~\033[8~", {key_end, key_end, key_end, key_end}},
        {"PgUp, PgDn", "\033[5~\033[6~", {key_pgup, key_pgdn}},
        {"Insert, Delete", "\033[2~\033[3~", {0x5200, 0x5300}},
        {"Ctrl+Home, Ctrl+PgDn with modifiers", "\033[1;5H\033[6;5~", {0x7700, 0x7600}},
        {"Shift+Up is Up", "\033[1;2A", {key_up}},
        {"Shift+Tab", "\033[Z", {key_shift_tab}},
        {"F1 four ways", "\033OP\033[11~\033[[A\033[1;2P", {key_f1, key_f1, key_f1, 0x5400}},
        {"F10", "\033[21~", {0x4400}},
        {"Enter, Tab", "\r\t", {key_enter, key_tab}},
        {"Backspace as DEL and as BS", "\x7f\b", {key_backspace, key_backspace}},
        {"Ctrl+C, Ctrl+Z, Ctrl+Enter", "\x03\x1a\n", {0x2E03, 0x2C1A, 0x1C0A}},
        {"Esc alone", "\033", {key_esc}},
        {"Esc, then a letter", "\033y", {key_esc, 0x1579}},
        {"Esc Esc", "\033\033", {key_esc, key_esc}},
        {"keypad, application mode", "\033Oq\033Oy\033Op\033On\033OM\033Ok", {0x4F31, 0x4939, 0x5230, 0x532E, key_enter, 0x4E2B}},
        {"digits and the number's characters", "1-.e5E", {0x0231, 0x0C2D, 0x342E, 0x1265, 0x0635, 0x1245}},
        {"letters and shifted symbols", "aA!~ ", {0x1E61, 0x1E41, 0x0221, 0x297E, 0x3920}},
        {"answers and unknown sequences are no keys", "\033[?62;4c\033[4;700;1200t\033_Gi=31;OK\033\\\033[I\033[99x", {}},
    };
    for (const key_case& k : cases) EXPECT_EQ(keys_of(k.bytes), k.keys) << k.what;
}

// The answer letters and the exponent letter in Cyrillic, as the window gives
// them in the Russian layout: the key's scan code with the CP866 character.
TEST(TerminalKeys, CyrillicInEachCharacterSet)
{
    const char* const letters = "ДдыЕеЁйЯ"_cp866;
    // In the order of letters; both cases of a letter share the high byte, as in 0x2684 and
    // 0x26A4.
    const std::vector<uint16_t> codes = {0x2684, 0x26A4, 0x1FEB, 0x1485, 0x14A5, 0x29F0, 0x10A9, 0x2C9F};
    for (terminal_charset charset : {charset_utf8, charset_koi8r, charset_cp1251, charset_cp866}) {
        std::string bytes;
        for (int k = 0; letters[k]; k++) {
            char out[3];
            // charset_bytes fills out and returns the length, which append needs because the
            // length varies with the character set.
            bytes.append(out, charset_bytes(charset, static_cast<uint8_t>(letters[k]), out));
        }
        EXPECT_EQ(keys_of(bytes, charset), codes) << "charset " << charset;
    }
    EXPECT_EQ(keys_of("\xe2\x82\xac"), std::vector<uint16_t>{}) << "a character CP866 lacks";
    EXPECT_EQ(keys_of("\xc2\xb0"), std::vector<uint16_t>{0x00F8}) << "°: on no key, its character alone";
}

// A sequence or a character cut off by the end of a read waits for the rest;
// only the wait's end makes a lone Esc the Esc key.
TEST(TerminalKeys, CutOffBytesWaitForTheRest)
{
    // In turn: a bare Esc, two unfinished CSI sequences, an SS3 start, the first byte of a
    // two-byte UTF-8 letter, and a reply whose closing Esc lacks its backslash.
    for (std::string bytes : {"\033", "\033[", "\033[1;5", "\033O", "\xD0", "\033_Gi=31;OK\033"}) {
        terminal_keys_reset();
        uint16_t keys[8];
        int count;
        EXPECT_EQ(terminal_keys(bytes.data(), static_cast<int>(bytes.size()), charset_utf8, false, keys, 8, &count), 0)
            << bytes.substr(1);
        EXPECT_EQ(count, 0);
    }
    uint16_t keys[8];
    int count;
    // Only the a is used; the two bytes of the unfinished sequence stay with the caller.
    EXPECT_EQ(terminal_keys("a\033[", 3, charset_utf8, false, keys, 8, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(terminal_keys("ab", 2, charset_utf8, false, keys, 1, &count), 1) << "no room: the rest waits";
}

// A thousand pasted characters come as typed keys, in order, whatever the
// reads cut them into; line ends in the paste are Enter, CR LF one Enter.
TEST(TerminalKeys, PasteArrivesAsTypedKeysInOrder)
{
    std::string text, bytes = "\033[200~";
    std::vector<uint16_t> want;
    const char* pieces[] = {"12.5", "\r\n", "-3е7"_cp866, "\n", "\t", "Д"_cp866};
    // The six pieces make 13 characters a round, so text stops at 1102, 85 of them the LF of a CR
    // LF. That leaves 1017 keys, 1018 with the final Esc.
    for (int k = 0; text.size() < 1100; k++) text += pieces[k % 6];
    for (size_t k = 0; k < text.size(); k++) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        char out[3];
        bytes.append(out, charset_bytes(charset_utf8, c, out));
        if (c == '\n' && k > 0 && text[k - 1] == '\r') continue;
        // A lone LF is looked up as CR, since outside a paste LF means Ctrl+Enter (0x1C0A).
        std::vector<uint16_t> one = keys_of(c == '\n' ? std::string("\r") : std::string(out, charset_bytes(charset_utf8, c, out)));
        want.insert(want.end(), one.begin(), one.end());
    }
    bytes += "\033[201~\033";                  // and Esc typed after the paste
    want.push_back(key_esc);
    ASSERT_GE(want.size(), 1000u);
    for (int step : {1, 2, 3, 7, 64, 4096}) {
        terminal_keys_reset();
        std::vector<uint16_t> got;
        std::string pending;
        for (size_t at = 0; at < bytes.size(); at += step) {
            // Bytes the last call left unused go in front of the next read, so a split sequence is
            // seen whole.
            pending += bytes.substr(at, step);
            bool last = at + step >= bytes.size();
            uint16_t keys[64];
            int count;
            int used = terminal_keys(pending.data(), static_cast<int>(pending.size()), charset_utf8, last, keys, 64, &count);
            got.insert(got.end(), keys, keys + count);
            pending.erase(0, used);
            // One call returns at most 64 keys, so a 4096-byte step, which takes the whole input
            // at once, needs repeated calls to empty pending.
            while (last && !pending.empty()) {
                used = terminal_keys(pending.data(), static_cast<int>(pending.size()), charset_utf8, true, keys, 64, &count);
                got.insert(got.end(), keys, keys + count);
                pending.erase(0, used);
            }
        }
        EXPECT_EQ(got, want) << "reads of " << step << " bytes";
    }
}

TEST(TerminalKeys, SequencesInAPasteAreNotTyped)
{
    // The same Up sequence gives nothing inside the paste and key_up after its end marker.
    EXPECT_EQ(keys_of("\033[200~a\033[Ab\033[201~\033[A"), (std::vector<uint16_t>{0x1E61, 0x3062, key_up}));
}
