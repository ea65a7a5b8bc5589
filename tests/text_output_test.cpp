// The text screen on a terminal: what the bytes sent make of a terminal (Debian's
// libvterm as the terminal), cell by cell and colour by colour, at 80x24 and
// larger; only changed cells sent; the character sets.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/parameter_set.h"
#include "editor/editor_loop.h"
#include "machine/charsets.h"
#include "machine/cp866.h"
#include "machine/headless/headless.h"
#include "machine/keys.h"
#include "machine/terminal/text_output.h"
#include "screen/layout.h"
#include "support/screen_check.h"
#include "support/sgr.h"

// The terminal's colour number of each EGA colour, as a terminal numbers its sixteen.
static const int ansi_colour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

struct terminal {
    VTerm* vt;
    VTermScreen* screen;
    terminal(int columns, int rows)
    {
        vt = vterm_new(rows, columns);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
    }
    ~terminal() { vterm_free(vt); }
    void write(const char* bytes, int n) { vterm_input_write(vt, bytes, n); }
    VTermScreenCell cell(int row, int column) const
    {
        VTermScreenCell c;
        vterm_screen_get_cell(screen, {row, column}, &c);
        return c;
    }
};

static std::vector<text_cell> read_cells(int most_rows = text_rows)
{
    std::vector<text_cell> cells(text_rows * text_columns);
    read_text_screen(reinterpret_cast<const uint8_t*>(video_page(shown_page())), cells.data(), most_rows);
    return cells;
}

// Whether the terminal shows the cells at (row0, column0): characters, and
// the colours of each (the foreground of a glyph only).
static testing::AssertionResult shows(const terminal& t, const std::vector<text_cell>& cells, int row0, int column0,
                                      int rows = text_rows)
{
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < text_columns; c++) {
            const text_cell& want = cells[r * text_columns + c];
            VTermScreenCell got = t.cell(row0 + r, column0 + c);
            uint32_t ch = got.chars[0] == 0 ? ' ' : got.chars[0];
            if (ch != cp866_unicode[want.character])
                return testing::AssertionFailure() << "row " << r << " column " << c << ": U+" << std::hex << ch;
            if (!VTERM_COLOR_IS_INDEXED(&got.bg) || got.bg.indexed.idx != ansi_colour[want.background])
                return testing::AssertionFailure() << "row " << r << " column " << c << ": background";
            if (want.character != ' ' &&
                (!VTERM_COLOR_IS_INDEXED(&got.fg) || got.fg.indexed.idx != ansi_colour[want.foreground]))
                return testing::AssertionFailure() << "row " << r << " column " << c << ": foreground";
        }
    return testing::AssertionSuccess();
}

static std::string send(const std::vector<text_cell>& cells, terminal_charset charset = charset_utf8)
{
    static char out[text_output_room];
    return std::string(out, text_output_update(cells.data(), charset, out));
}

// The characters written, escape sequences left out.
static int characters_in(const std::string& bytes)
{
    int n = 0;
    for (size_t k = 0; k < bytes.size(); k++) {
        if (bytes[k] == '\033') {
            k++;
            while (k < bytes.size() && !(bytes[k] >= '@' && bytes[k] <= '~' && bytes[k] != '[')) k++;
            continue;
        }
        if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) n++;
    }
    return n;
}

TEST(TextOutput, WholeScreenAtEachSizeCentred)
{
    struct size_case { int columns, rows, row0, column0; };
    for (size_case s : {size_case{80, 24, 0, 0}, {81, 25, 0, 0}, {132, 43, 9, 26}, {200, 60, 18, 60}}) {
        SCOPED_TRACE(std::to_string(s.columns) + "x" + std::to_string(s.rows));
        start_screen_at(0, 0, 0);
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        terminal t(s.columns, s.rows);
        text_output_reset(s.columns, s.rows);
        std::vector<text_cell> cells = read_cells();
        std::string bytes = send(cells);
        t.write(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_TRUE(shows(t, cells, s.row0, s.column0));
        EXPECT_EQ(characters_in(bytes), text_rows * text_columns);
    }
}

// After each key only the cells that changed are written, and the terminal
// then shows the new screen whole. The screens before and after the key come
// from two runs, the second with the key added.
TEST(TextOutput, EachKeySendsOnlyTheChangedCells)
{
    struct key_case { const char* what; int column, row; std::vector<uint16_t> keys; };
    const key_case cases[] = {
        {"Down", 0, 0, {key_down}},
        {"PgDn", 1, 3, {key_pgdn}},
        {"Down that scrolls", 0, 9, {key_down}},
        {"Tab", 0, 0, {key_tab}},
        {"the edit box opening", 0, 0, {key_enter}},
        {"a digit in the edit box", 0, 0, {key_enter, '7'}},
        {"the exit box", 2, 4, {key_esc}},
    };
    for (const key_case& k : cases) {
        SCOPED_TRACE(k.what);
        start_screen_at(k.column, k.row, 0);
        terminal t(80, 24);
        text_output_reset(80, 24);
        std::vector<uint16_t> before_last(k.keys.begin(), k.keys.end() - 1);
        for (uint16_t key : before_last) headless_type({key});
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        std::vector<text_cell> before = read_cells();
        std::string first = send(before);
        t.write(first.data(), static_cast<int>(first.size()));
        start_screen_at(k.column, k.row, 0); // the same keys again with the last: the screen after it
        for (uint16_t key : k.keys) headless_type({key});
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        std::vector<text_cell> after = read_cells();
        int changed = 0;
        for (int i = 0; i < text_rows * text_columns; i++)
            changed += !(after[i].character == before[i].character && after[i].background == before[i].background &&
                         (after[i].character == ' ' || after[i].foreground == before[i].foreground));
        std::string bytes = send(after);
        t.write(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_TRUE(shows(t, after, 0, 0));
        EXPECT_EQ(characters_in(bytes), changed);
        EXPECT_GT(changed, 0);
    }
}

// Every Cyrillic letter goes out and comes back as itself in each charset;
// the frame's characters survive in KOI8-R and become ASCII in CP1251.
TEST(Charsets, CyrillicAndFrameRoundTrip)
{
    for (terminal_charset charset : {charset_utf8, charset_koi8r, charset_cp1251, charset_cp866})
        for (int c = 0x20; c < 0x100; c++) {
            bool letter = (c >= 0x80 && c < 0xB0) || (c >= 0xE0 && c < 0xF2) || (c >= 0x20 && c < 0x7F);
            char out[3];
            int n = charset_bytes(charset, static_cast<uint8_t>(c), out);
            int used;
            int back = charset_character(charset, out, n, &used);
            if (letter || charset == charset_utf8 || charset == charset_cp866 ||
                (charset == charset_koi8r && std::strchr("\xBA\xCD\xC9\xBB\xC8\xBC\xCC\xB9\xCB\xCA\xB5\xC6", c))) {
                EXPECT_EQ(back, c) << "charset " << charset << " byte " << c;
                EXPECT_EQ(used, n);
            }
        }
    char out[3];
    const char* frame = "╔═║╗╡"_cp866;
    std::string ascii;
    for (int k = 0; frame[k]; k++) ascii.append(out, charset_bytes(charset_cp1251, static_cast<uint8_t>(frame[k]), out));
    EXPECT_EQ(ascii, "+=|++");
    EXPECT_EQ(std::string(out, charset_bytes(charset_koi8r, 0x80, out)), "\xE1"); // А
    EXPECT_EQ(std::string(out, charset_bytes(charset_cp1251, 0x80, out)), "\xC0");
}

TEST(Charsets, Utf8CutOffAndMalformed)
{
    int used;
    EXPECT_EQ(charset_character(charset_utf8, "\xD0", 1, &used), -2);
    EXPECT_EQ(charset_character(charset_utf8, "\xE2\x95", 2, &used), -2);
    EXPECT_EQ(charset_character(charset_utf8, "\xD0\x94", 2, &used), 0x84); // Д
    EXPECT_EQ(used, 2);
    EXPECT_EQ(charset_character(charset_utf8, "\xD0x", 2, &used), -1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(charset_character(charset_utf8, "\xE2\x82\xAC", 3, &used), -1); // € is not in CP866
    EXPECT_EQ(used, 3);
    EXPECT_EQ(charset_character(charset_koi8r, "\xE4", 1, &used), 0x84);
    EXPECT_EQ(charset_character(charset_cp1251, "\xC4", 1, &used), 0x84);
    EXPECT_EQ(charset_character(charset_cp1251, "\x98", 1, &used), -1); // no character there
}

TEST(TextOutput, TooSmallSaysHowLargeAndHowToEnd)
{
    EXPECT_FALSE(text_output_fits(79, 24));
    EXPECT_FALSE(text_output_fits(80, 21));
    EXPECT_TRUE(text_output_fits(80, 22));
    EXPECT_TRUE(text_output_fits(80, 23));
    EXPECT_TRUE(text_output_fits(80, 24));
    char out[text_output_room];
    terminal t(60, 20);
    t.write(out, text_output_too_small(60, 20, charset_utf8, out));
    std::string lines[2];
    for (int r = 0; r < 2; r++) {
        for (int c = 0; c < 60; c++) {
            char u[4] = {};
            uint32_t ch = t.cell(r, c).chars[0];
            int k = ch == 0 ? (u[0] = ' ', 1) : utf8_from_cp866(static_cast<uint8_t>(cp866_from_unicode(ch)), u);
            lines[r].append(u, k);
        }
        lines[r] = lines[r].substr(0, lines[r].find_last_not_of(' ') + 1);
    }
    EXPECT_EQ(lines[0], "Нужен терминал не меньше 80x22 (сейчас 60x20).");
    EXPECT_EQ(lines[1], "Esc, затем Д (Y): сохранить и закончить");
}

// In 80x23 (tmux's status line) and 80x22 (tmux in tmux) the screen, its
// emptiest rows left out, stands whole from the top, and nothing is written
// past the terminal's last row: a write there would scroll the screen away.
TEST(TextOutput, SqueezedIntoTheRowsTheTerminalHas)
{
    struct squeeze_case { const char* what; std::vector<uint16_t> keys; };
    const squeeze_case cases[] = {
        {"the start screen", {}},
        {"the edit box", {key_enter, '7'}},
        {"the exit box", {key_esc}},
    };
    for (int rows : {22, 23}) {
        for (const squeeze_case& k : cases) {
            SCOPED_TRACE(std::string(k.what) + " in 80x" + std::to_string(rows));
            start_screen_at(0, 0, 0);
            for (uint16_t key : k.keys) headless_type({key});
            EXPECT_THROW(editor_loop(), headless_out_of_keys);
            terminal t(80, rows);
            text_output_reset(80, rows);
            EXPECT_EQ(text_output_rows(rows), rows);
            std::vector<text_cell> cells = read_cells(rows);
            std::string bytes = send(cells);
            t.write(bytes.data(), static_cast<int>(bytes.size()));
            EXPECT_TRUE(shows(t, cells, 0, 0, rows));
            EXPECT_EQ(characters_in(bytes), rows * text_columns);
        }
    }
}

// The terminal may have colours set by whoever used it before: the first
// update sets them back to the defaults before it clears, so the margins
// around the screen are cleared to the terminal's own background.
TEST(TextOutput, FirstUpdateResetsTheColoursBeforeItClears)
{
    start_screen_at(0, 0, 0);
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    terminal t(100, 30);
    t.write("\033[41;7m", 7);
    text_output_reset(100, 30);
    std::string bytes = send(read_cells());
    t.write(bytes.data(), static_cast<int>(bytes.size()));
    for (int r : {0, 29})
        for (int c : {0, 5, 95, 99}) {
            VTermScreenCell cell = t.cell(r, c);
            EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << "row " << r << " column " << c;
            EXPECT_FALSE(cell.attrs.reverse) << "row " << r << " column " << c;
        }
}

// Where the terminal has fewer colours: the Linux console's eight and bold
// for the bright foregrounds, and none at all, the bars and the boxes in
// reverse video; a key's update too.
TEST(TextOutput, FewerColoursWhereTheTerminalHasThem)
{
    start_screen_at(0, 0, 0);
    headless_type({key_enter});
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    std::vector<text_cell> cells = read_cells();
    for (text_colours colours : {colours_linux, colours_none}) {
        SCOPED_TRACE(colours == colours_linux ? "linux" : "none");
        terminal t(80, 24);
        text_output_reset(80, 24, colours);
        std::string bytes = send(cells);
        t.write(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(characters_in(bytes), text_rows * text_columns);
        for (int p : sgr_parameters(bytes)) {
            bool allowed = p == 0 || p == 1 || (colours == colours_none ? p == 7 : (p >= 30 && p <= 37) || (p >= 40 && p <= 47));
            EXPECT_TRUE(allowed) << "SGR " << p;
        }
        for (int r = 0; r < text_rows; r++)
            for (int c = 0; c < text_columns; c++) {
                const text_cell& want = cells[r * text_columns + c];
                VTermScreenCell got = t.cell(r, c);
                uint32_t ch = got.chars[0] == 0 ? ' ' : got.chars[0];
                ASSERT_EQ(ch, cp866_unicode[want.character]) << "row " << r << " column " << c;
                bool glyph = want.character != ' ';
                if (colours == colours_linux) {
                    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got.bg));
                    EXPECT_EQ(got.bg.indexed.idx, ansi_colour[want.background & 7]) << "row " << r << " column " << c;
                    if (glyph) {
                        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got.fg));
                        EXPECT_EQ(got.fg.indexed.idx, ansi_colour[want.foreground & 7]) << "row " << r << " column " << c;
                        EXPECT_EQ(got.attrs.bold != 0, want.foreground >= 8) << "row " << r << " column " << c;
                    }
                } else {
                    bool light = want.background == 7 || want.background >= 9;
                    EXPECT_EQ(got.attrs.reverse != 0, light) << "row " << r << " column " << c;
                    if (glyph && !light) {
                        EXPECT_EQ(got.attrs.bold != 0, want.foreground >= 8) << "row " << r << " column " << c;
                    }
                    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&got.fg) && VTERM_COLOR_IS_DEFAULT_BG(&got.bg));
                }
            }
    }
    // The bars and the boxes come out in reverse video; the names beside them do not.
    terminal t(80, 24);
    text_output_reset(80, 24, colours_none);
    std::string bytes = send(cells);
    t.write(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(t.cell(10, 17).attrs.reverse) << "the edit box";
    EXPECT_FALSE(t.cell(14, 30).attrs.reverse) << "the input field within it";
    EXPECT_TRUE(t.cell(3, 1).attrs.reverse) << "the highlight bar";
    EXPECT_FALSE(t.cell(4, 1).attrs.reverse) << "a name";
}
