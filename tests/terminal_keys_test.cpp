// Keys from a terminal's bytes: each key's common sequences, control
// characters, text in each character set, Esc against a sequence's start,
// bracketed paste, and bytes split anywhere across reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/charsets.h"
#include "machine/cp866.h"
#include "machine/keys.h"
#include "machine/terminal/terminal_keys.h"

// Decodes bytes in a single call from the reset state and returns the keys. With at_end true, the
// default, nothing more is expected, so a trailing Esc becomes the Esc key instead of waiting. No
// mouse arguments are passed, so this is also the reader without the mouse. The result must fit
// 4096 keys.
static std::vector<uint16_t> keys_of(const std::string& bytes, terminal_charset charset = charset_utf8, bool at_end = true)
{
    terminal_keys_reset();
    uint16_t keys[4096];
    int count;
    int used = terminal_keys(bytes.data(), static_cast<int>(bytes.size()), charset, at_end, keys, 4096, &count);
    // Every byte must be used, also those that make no key; so a row expecting no keys still
    // proves that its sequences were read to their end. A failure is reported and the keys are
    // returned all the same.
    EXPECT_EQ(used, static_cast<int>(bytes.size())) << "bytes left";
    return std::vector<uint16_t>(keys, keys + count);
}

// The bytes become a std::string from a plain literal, so a row cannot hold a NUL byte: the string
// would end there.
struct key_case {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> keys;
};

TEST(TerminalKeys, EachKeyInItsVariants)
{
    // A key is a scan code in the high byte and a character in the low one: a is 0x1E61, scan code
    // 0x1E with 0x61, and Right is 0x4D00, with no character. A modifier counts only where the key
    // has a code for it: CSI 1;2P gives 0x5400 instead of key_f1, while CSI 1;2A stays key_up. Esc
    // before a letter gives two keys, not one combined key.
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

// Every form of a function or editing key the terminals send: CSI n ~ for
// each n the vt220 and xterm give (F6 is 17: 16 is none, nor is 22), SS3 P-S
// and the Linux console's CSI [ A-E.
TEST(TerminalKeys, EveryFunctionKeyForm)
{
    // F1 to F10 run without a gap from 0x3B00 to 0x4400, although the CSI numbers skip 16. In the
    // last row the 0 is sent as an empty parameter, CSI ~.
    const key_case cases[] = {
        {"CSI 1-8 ~", "\033[1~\033[2~\033[3~\033[4~\033[5~\033[6~\033[7~\033[8~",
         {key_home, 0x5200, 0x5300, key_end, key_pgup, key_pgdn, key_home, key_end}},
        {"F1-F5 as CSI 11-15 ~", "\033[11~\033[12~\033[13~\033[14~\033[15~", {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
        {"F6-F10 as CSI 17-21 ~", "\033[17~\033[18~\033[19~\033[20~\033[21~", {0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
        {"F1-F4 as SS3 P-S", "\033OP\033OQ\033OR\033OS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
        {"F1-F5 on the Linux console", "\033[[A\033[[B\033[[C\033[[D\033[[E", {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
        {"no key at 16, 22, 0 or 99", "\033[16~\033[22~\033[~\033[99~", {}},
    };
    for (const key_case& k : cases) EXPECT_EQ(keys_of(k.bytes), k.keys) << k.what;
}

// The answer letters and the exponent letter in Cyrillic, as the window gives
// them in the Russian layout: the key's scan code with the CP866 character.
TEST(TerminalKeys, CyrillicInEachCharacterSet)
{
    const char* const letters = "ДдыЕеЁйЯ"_cp866;
    // The high byte is the key's place and the low byte the CP866 letter, so both cases of a
    // letter share a scan code: 0x2684 and 0x26A4 for the first two.
    const std::vector<uint16_t> codes = {0x2684, 0x26A4, 0x1FEB, 0x1485, 0x14A5, 0x29F0, 0x10A9, 0x2C9F};
    for (terminal_charset charset : {charset_utf8, charset_koi8r, charset_cp1251, charset_cp866}) {
        std::string bytes;
        for (int k = 0; letters[k]; k++) {
            // Three bytes hold the longest UTF-8 form of a CP866 character. The call below fills
            // out and returns the length before append reads it.
            char out[3];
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
    // Each string stops inside something unfinished: an Esc, a CSI without and with parameters, an
    // SS3, the first byte of a two-byte UTF-8 letter, and a string sequence whose closing Esc
    // still lacks its backslash. With at_end false, none may use a byte or give a key.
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
    // Only the a is used; the two bytes of the unfinished sequence stay with the caller, who must
    // pass them again in front of the next read.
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
    // The text is CP866, one byte a character. The six pieces make 13 bytes, so the loop stops at
    // 1102; the 85 CR LF pairs count once each, which leaves 1017 keys, and the Esc added below
    // makes 1018.
    for (int k = 0; text.size() < 1100; k++) text += pieces[k % 6];
    for (size_t k = 0; k < text.size(); k++) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        char out[3];
        bytes.append(out, charset_bytes(charset_utf8, c, out));
        if (c == '\n' && k > 0 && text[k - 1] == '\r') continue;
        // The expected key is what the character gives when typed alone. A lone LF is looked up as
        // CR, because a typed LF is Ctrl+Enter (0x1C0A) and not Enter.
        std::vector<uint16_t> one = keys_of(c == '\n' ? std::string("\r") : std::string(out, charset_bytes(charset_utf8, c, out)));
        want.insert(want.end(), one.begin(), one.end());
    }
    bytes += "\033[201~\033";                  // and Esc typed after the paste
    want.push_back(key_esc);
    ASSERT_GE(want.size(), 1000u);
    // Small steps cut the paste marks, the two-byte letters and the CR LF pairs at different
    // places; 4096 is more than all the bytes, so that round is a single read.
    for (int step : {1, 2, 3, 7, 64, 4096}) {
        terminal_keys_reset();
        std::vector<uint16_t> got;
        // Bytes the decoder has not used stay here, and the next read is appended to them, as a
        // caller of terminal_keys must do.
        std::string pending;
        for (size_t at = 0; at < bytes.size(); at += step) {
            pending += bytes.substr(at, step);
            bool last = at + step >= bytes.size();
            uint16_t keys[64];
            int count;
            int used = terminal_keys(pending.data(), static_cast<int>(pending.size()), charset_utf8, last, keys, 64, &count);
            got.insert(got.end(), keys, keys + count);
            pending.erase(0, used);
            // One call gives at most 64 keys, so the last read may need many calls. Before the
            // last read, leftovers simply wait for the next round.
            while (last && !pending.empty()) {
                used = terminal_keys(pending.data(), static_cast<int>(pending.size()), charset_utf8, true, keys, 64, &count);
                got.insert(got.end(), keys, keys + count);
                pending.erase(0, used);
            }
        }
        EXPECT_EQ(got, want) << "reads of " << step << " bytes";
    }
}

// The same CSI A is dropped inside the paste and gives Up after it, which shows both that the
// paste swallows sequences and that its end mark restores normal reading.
TEST(TerminalKeys, SequencesInAPasteAreNotTyped)
{
    EXPECT_EQ(keys_of("\033[200~a\033[Ab\033[201~\033[A"), (std::vector<uint16_t>{0x1E61, 0x3062, key_up}));
}

// ---- The mouse ----------------------------------------------------------------------------------

struct report_case {
    const char* what;
    std::string bytes;
    bool at_end;
    std::vector<uint16_t> keys;               // the keys before the report
    int used;                                 // the bytes used
    bool moused;
    // Compared only when moused is true; the other rows leave it empty.
    terminal_mouse report;
};

// A report ends the bytes used, after the keys before it; one cut off waits as
// any sequence does; in a paste, or for a reader without the mouse, it is no key.
TEST(TerminalMouse, ReportsAreReadInTheirPlaceAndNeverTyped)
{
    // The used count includes the keys before the report and stops at its final letter: in the
    // first row 1 byte for a and 10 for the report make 11, and the b is left for the next call.
    // The final letter tells a press (M) from a release (m). In the paste row all 21 bytes are
    // used: two marks of 6 and a report of 9.
    const report_case cases[] = {
        {"a press between keys", "a\033[<0;10;5Mb", false, {0x1E61}, 11, true, {0, 10, 5, true}},
        {"a release", "\033[<0;10;5m", false, {}, 10, true, {0, 10, 5, false}},
        {"the wheel with large numbers", "\033[<65;1234;987M", false, {}, 15, true, {65, 1234, 987, true}},
        {"a drag", "\033[<32;2;3M", false, {}, 10, true, {32, 2, 3, true}},
        {"cut off: waits", "\033[B\033[<0;10", false, {key_down}, 3, false, {}},
        {"cut off after the numbers: waits", "\033[<0;10;5", false, {}, 0, false, {}},
        {"in a paste: nothing", "\033[200~\033[<0;1;1M\033[201~", false, {}, 21, false, {}},
        {"two parameters only: no report, no key", "\033[<0;1M", false, {}, 7, false, {}},
    };
    for (const report_case& c : cases) {
        terminal_keys_reset();
        uint16_t keys[16];
        int count;
        terminal_mouse report = {};
        // Starts true so that the rows expecting false pass only if the call itself clears it.
        bool moused = true;
        int used = terminal_keys(c.bytes.data(), static_cast<int>(c.bytes.size()), charset_utf8, c.at_end, keys, 16,
                                 &count, &report, &moused);
        EXPECT_EQ(std::vector<uint16_t>(keys, keys + count), c.keys) << c.what;
        EXPECT_EQ(used, c.used) << c.what;
        EXPECT_EQ(moused, c.moused) << c.what;
        if (c.moused && moused) {
            EXPECT_EQ(report.button, c.report.button) << c.what;
            EXPECT_EQ(report.x, c.report.x) << c.what;
            EXPECT_EQ(report.y, c.report.y) << c.what;
            EXPECT_EQ(report.press, c.report.press) << c.what;
        }
    }
    // Without the two mouse arguments a report does not end the call: it is used up silently and
    // the b after it is still read.
    EXPECT_EQ(keys_of("a\033[<0;1;1Mb\033[<64;1;1m"), (std::vector<uint16_t>{0x1E61, 0x3062}))
        << "a reader without the mouse";
}

// A text screen of five rows whose top left cell has origin_column columns and origin_row rows of
// the terminal before it. The page lines are unevenly spaced, so a row's height on the page can
// come only from this table, not from a multiplication.
static mouse_place text_place(int origin_column, int origin_row)
{
    mouse_place w = {};
    w.origin_column = origin_column;
    w.origin_row = origin_row;
    const int lines[] = {2, 14, 53, 73, 93};
    w.row_count = 5;
    for (int r = 0; r < 5; r++) w.row_lines[r] = lines[r];
    return w;
}

// By default the picture at terminal pixel (16, 32), each page pixel 2x2, cells 10x20.
static mouse_place picture_place_of(bool pixels, picture_place place = {2, 2, 16, 32, 10, 20})
{
    mouse_place w = {};
    w.picture = true;
    // True when reports count terminal pixels, false when they count character cells.
    w.pixels = pixels;
    w.place = place;
    return w;
}

struct timed_report {
    terminal_mouse report;
    uint32_t ms;
};

// The events answer the reports one for one, so a report that makes no event still needs its
// "none".
struct mouse_case {
    const char* what;
    mouse_place where;
    std::vector<timed_report> reports;
    std::vector<std::string> events;          // "click x y clicks", "wheel steps" or "none"
};

// The event is read only when one was made. Any other kind becomes "other", which no row expects,
// so it fails the comparison.
static std::string event_text(bool made, const window_event& e)
{
    if (!made) return "none";
    if (e.kind == event_wheel) return "wheel " + std::to_string(e.steps);
    if (e.kind == event_click)
        return "click " + std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.clicks);
    return "other";
}

// Each report as the window's event on the page, the double click timed as
// the window times it.
TEST(TerminalMouse, ReportsAsTheWindowsEvents)
{
    // Reports count from 1. Cell (11, 3) is column 10, row 2: x is 10*8+4 = 84, y is 53+4 = 57. In
    // the picture in cells, (5, 4) has its centre at pixel (45, 70); less (16, 32) and halved,
    // that is (14, 19). Cell 65537 of width 65536 starts at 2^32, which 32 bits would wrap to the
    // first cell. A gap of 500 ms still adds a click and 501 does not; 4 page pixels aside still
    // does, 5 do not.
    const mouse_case cases[] = {
        {"a cell of the text screen: its glyph's middle", text_place(0, 0), {{{0, 11, 3, true}, 0}}, {"click 84 57 1"}},
        {"the text screen centred", text_place(5, 2), {{{0, 6, 3, true}, 0}, {{0, 85, 7, true}, 0}},
         {"click 4 6 1", "click 636 97 1"}},
        {"off the text screen", text_place(5, 2),
         {{{0, 5, 3, true}, 0}, {{0, 86, 3, true}, 0}, {{0, 6, 2, true}, 0}, {{0, 6, 8, true}, 0}},
         {"none", "none", "none", "none"}},
        {"a picture in cells: the cell's centre", picture_place_of(false), {{{0, 5, 4, true}, 0}}, {"click 14 19 1"}},
        {"a cell far past a picture of huge cells", picture_place_of(false, {64, 128, 0, 0, 65536, 65536}),
         {{{0, 65537, 65537, true}, 0}, {{0, 1, 1, true}, 0}}, {"none", "click 512 256 1"}},
        {"a picture in pixels: its corners", picture_place_of(true),
         {{{0, 17, 33, true}, 0}, {{0, 16 + 1280, 32 + 700, true}, 0}, {{0, 16, 33, true}, 0}, {{0, 17 + 1280, 33, true}, 0},
          {{0, 17, 33 + 700, true}, 0}},
         {"click 0 0 1", "click 639 349 1", "none", "none", "none"}},
        {"the wheel up and down, sideways nothing", text_place(0, 0),
         {{{64, 1, 1, true}, 0}, {{65, 99, 99, true}, 0}, {{66, 1, 1, true}, 0}, {{67, 1, 1, true}, 0}},
         {"wheel 1", "wheel -1", "none", "none"}},
        {"releases, drags, other buttons: nothing; a left press with Ctrl clicks", text_place(0, 0),
         {{{0, 1, 1, false}, 0}, {{32, 1, 1, true}, 0}, {{1, 1, 1, true}, 0}, {{2, 1, 1, true}, 0}, {{16, 1, 1, true}, 0}},
         {"none", "none", "none", "none", "click 4 6 1"}},
        {"a double and a triple click", text_place(0, 0),
         {{{0, 2, 2, true}, 1000}, {{0, 2, 2, false}, 1050}, {{0, 2, 2, true}, 1200}, {{0, 2, 2, true}, 1700}},
         {"click 12 18 1", "none", "click 12 18 2", "click 12 18 3"}},
        {"too late, or too far, for a double click", picture_place_of(true),
         {{{0, 17, 33, true}, 1000}, {{0, 17, 33, true}, 1501}, {{0, 17 + 10, 33, true}, 1600},
          {{0, 17 + 8, 33 + 8, true}, 1700}},
         {"click 0 0 1", "click 0 0 1", "click 5 0 1", "click 4 4 2"}},
    };
    for (const mouse_case& c : cases) {
        // Clicks are counted across calls, so each case starts afresh; its first press must not
        // continue a click of the case before.
        terminal_keys_reset();
        std::vector<std::string> got;
        for (const timed_report& r : c.reports) {
            window_event e = {};
            bool made = terminal_mouse_event(r.report, c.where, r.ms, &e);
            got.push_back(event_text(made, e));
        }
        EXPECT_EQ(got, c.events) << c.what;
    }
}
