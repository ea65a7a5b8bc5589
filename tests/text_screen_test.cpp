// The text screen read from the headless machine's page: every text of the
// start screen, the lists after moves, the edit box and the exit box, in their
// cells and colours, with characters that look alike in the font kept apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/item_catalogue.h"
#include "data/parameter_set.h"
#include "editor/dialogs.h"
#include "editor/editor_loop.h"
#include "machine/cp866.h"
#include "machine/headless/headless.h"
#include "machine/keys.h"
#include "machine/terminal/text_screen.h"
#include "screen/layout.h"
#include "support/screen_check.h"

// Reads the headless machine's shown page back into character cells and compares them with rows
// built from the item tables and layout positions. Most tests set a start position, queue keys and
// run editor_loop until it throws for want of keys, which leaves the page as the last key made it.
// The page and the cursor state are shared globals, so a start screen has to be set up before keys
// are queued, and the page read only after the loop. The last part writes the same cells out as
// text and compares them with stored files.
struct text_screen {
    std::vector<text_cell> cells = std::vector<text_cell>(text_rows * text_columns);
    int rows = 0;

    const text_cell& at(int row, int column) const { return cells[row * text_columns + column]; }
    // One byte per cell, so an offset into this string is a column number; in utf8() offsets count
    // bytes and a frame character takes three.
    std::string row(int r) const // in CP866
    {
        std::string s;
        for (int c = 0; c < text_columns; c++) s += static_cast<char>(at(r, c).character);
        return s;
    }
    std::string utf8(int r) const
    {
        std::string s;
        for (char b : row(r)) {
            char u[3];
            s.append(u, utf8_from_cp866(static_cast<unsigned char>(b), u));
        }
        return s;
    }
};

static text_screen read_screen(int most_rows = text_rows)
{
    text_screen t;
    t.rows = read_text_screen(reinterpret_cast<const uint8_t*>(video_page(shown_page())), t.cells.data(), most_rows);
    return t;
}

// A row of blanks with the CP866 texts put at the cells their page x gives.
struct placed {
    // In pixels, not cells; row_of turns it into a cell.
    int x;
    const char* text;
};
static std::string row_of(std::initializer_list<placed> texts)
{
    // Adding 4 before dividing by 8 rounds to the nearest cell: x 10 gives cell 1, x 164 cell 21
    // and x 325 cell 41. Later texts overwrite earlier ones, and a text has to end within the row
    // since nothing is clipped.
    std::string row(text_columns, ' ');
    for (const placed& p : texts)
        for (int k = 0; p.text[k] != 0; k++) row[(p.x + 4) / 8 + k] = p.text[k];
    return row;
}

// Comparing in UTF-8 makes a failed row readable in the test's output.
static std::string utf8_of(const std::string& cp866)
{
    std::string s;
    for (char b : cp866) {
        char u[3];
        s.append(u, utf8_from_cp866(static_cast<unsigned char>(b), u));
    }
    return s;
}

static const char* const vertical = "║"_cp866;

// Row i of the name lists as the start screen's layout has it, the lists' tops given.
static std::string names_row(int i, const int top[4])
{
    // Lists 1 to 3 may run out before the last visible row and then show an empty name. The first
    // list is indexed without such a check, so top[0] + i must stay below its count.
    return row_of({{0, vertical}, {10, item_names[0][top[0] + i]}, {152, vertical},
                   {164, top[1] + i < item_counts[1] ? item_names[1][top[1] + i] : ""}, {312, vertical},
                   {325, top[2] + i < item_counts[2] ? item_names[2][top[2] + i] : ""}, {472, vertical},
                   {484, top[3] + i < item_counts[3] ? item_names[3][top[3] + i] : ""}, {632, vertical}});
}

static void expect_rows(const text_screen& t, int first, const std::vector<std::string>& rows)
{
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_EQ(t.utf8(first + static_cast<int>(i)), utf8_of(rows[i])) << "row " << first + i;
}

static bool blank(const char* text)
{
    // An empty string counts as blank too, both lengths being 0.
    return std::strspn(text, " ") == std::strlen(text);
}

// Help lines with a glyph: a blank one has no row.
static int help_lines_of(int column, int item)
{
    int n = 0;
    for (int line = 0; line < 4; line++) n += !blank(item_help[column][item][line]);
    return n;
}

// The rows of the start screen outside the name lists.
static void expect_frame_titles_help_and_value(const text_screen& t, int column, int item, int names_end)
{
    // Blank help lines take no row, so the value row moves up by one for each. With names_end 13
    // and four help lines, help is on rows 14 to 17, the value on 18 and the bottom frame on 19.
    int help_rows = 0;
    expect_rows(t, 0, {"╔══════════════════╦═══════════════════╦═══════════════════╦═══════════════════╗"_cp866,
                       row_of({{0, vertical}, {14, column_titles[0]}, {152, vertical}, {168, column_titles[1]}, {312, vertical},
                               {332, column_titles[2]}, {472, vertical}, {492, column_titles[3]}, {632, vertical}}),
                       "╠══════════════════════════════════════════════════════════════════════════════╣"_cp866});
    expect_rows(t, names_end, {"╠══════════════════╩═══════════════════╩═══════════════════╩═══════════════════╣"_cp866});
    for (int line = 0; line < 4; line++)
        if (!blank(item_help[column][item][line]))
            expect_rows(t, names_end + 1 + help_rows++,
                        {row_of({{0, vertical}, {18, item_help[column][item][line]}, {632, vertical}})});
    // value_text is read at the time of the check, so this has to run before another start screen
    // or key changes it.
    expect_rows(t, names_end + 1 + help_rows,
                {row_of({{0, vertical}, {128, "ЗНАЧЕНИЕ:"_cp866}, {210, value_text}, {632, vertical}}),
                 "╚═══════════════════════╡Esc - окончание редактирования╞═══════════════════════╝"_cp866});
}

TEST(TextScreen, StartScreenHasEveryTextInItsCell)
{
    start_screen_at(0, 0, 0);
    // Running out of keys is how the loop is stopped here; with none queued it throws while the
    // start screen is still up.
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    text_screen t = read_screen();
    ASSERT_EQ(t.rows, 20);
    const int tops[4] = {0, 0, 0, 0};
    for (int i = 0; i < visible_rows; i++) expect_rows(t, 3 + i, {names_row(i, tops)});
    expect_frame_titles_help_and_value(t, 0, 0, 13);
}

// Latin and Cyrillic letters alike in the font, and the digit 3 and З, come out
// as the characters the texts hold.
TEST(TextScreen, LookalikeGlyphsKeepTheirCharacters)
{
    start_screen_at(0, 0, 0);
    // The bar clears cells 1 to 78 of row 3 and leaves the frame at both ends. The text is then
    // drawn straight onto the page without the editor loop; x 8 is cell 1, and 13 pairs with 12
    // blanks between them make the 38 characters compared.
    setfillstyle(1, 1);
    bar(8, 48, 631, 58);
    setcolor(15);
    outtextxy(8, 50, "3З BВ EЕ HН KК MМ OО XХ aа cс eе oо xх"_cp866);
    text_screen t = read_screen();
    EXPECT_EQ(t.row(3).substr(1, 38), std::string("3З BВ EЕ HН KК MМ OО XХ aа cс eе oо xх"_cp866));
}

TEST(TextScreen, ColoursOfTextBarsAndValueBar)
{
    start_screen_at(0, 0, 0);
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    text_screen t = read_screen();
    // Cells 1 to 18 are the first list's width, between the frame at cell 0 and the divider at
    // cell 19.
    for (int c = 1; c <= 18; c++) {
        EXPECT_EQ(t.at(3, c).background, 12) << "the highlight bar at cell " << c;
        EXPECT_EQ(t.at(4, c).background, 1) << "no bar on the second row at cell " << c;
    }
    EXPECT_EQ(t.at(3, 1).foreground, 14);
    EXPECT_EQ(t.at(4, 1).foreground, 14);
    EXPECT_EQ(t.at(0, 0).foreground, 14);   // the frame
    EXPECT_EQ(t.at(14, 2).foreground, 2);   // help
    EXPECT_EQ(t.at(18, 16).foreground, 12); // ЗНАЧЕНИЕ:
    EXPECT_EQ(t.at(18, 16).background, 10); // on the value bar
    EXPECT_EQ(t.at(18, 14).background, 1);
    EXPECT_EQ(t.at(18, 67).background, 10); // x 536..543: most on the bar
    EXPECT_EQ(t.at(18, 68).background, 1);
}

struct move_case {
    const char* what;
    // Where the cursor starts, and the first item its list shows at that moment.
    int column, row, top;
    std::vector<uint16_t> keys;
    // The first visible item wanted in each of the four lists after the keys, not only in the one
    // moved.
    int tops[4];
};

// After the loop's scrolls and list redraws the cells still show the names:
// the glyphs' record moves with the cell copies.
TEST(TextScreen, ListsAfterMovesShowTheirNames)
{
    // Ten names are visible, so Down from item 9 with top 0 needs item 10 and moves the top to 1;
    // Up from item 10 with top 10 moves it to 9.
    const move_case cases[] = {
        {"Down from row 9 scrolls", 0, 9, 0, {key_down}, {1, 0, 0, 0}},
        {"Up from row 10 scrolls", 0, 10, 10, {key_up}, {9, 0, 0, 0}},
        {"PgDn redraws", 1, 3, 0, {key_pgdn}, {0, 10, 0, 0}},
        {"End in column 3", 3, 0, 0, {key_end}, {0, 0, 0, 7}},
        {"Tab, then End in column 2", 1, 0, 0, {key_tab, key_end}, {0, 0, 20, 0}},
    };
    for (const move_case& m : cases) {
        SCOPED_TRACE(m.what);
        start_screen_at(m.column, m.row, m.top);
        for (uint16_t key : m.keys) headless_type({key});
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        text_screen t = read_screen();
        // The 16 are three heading rows, ten names, the line under them, the value row and the
        // bottom frame. The column is taken from current_column after the loop, since Tab changes
        // it.
        ASSERT_EQ(t.rows, 16 + help_lines_of(current_column, column_state[current_column].row));
        for (int i = 0; i < visible_rows; i++) expect_rows(t, 3 + i, {names_row(i, m.tops)});
        const column_cursor& col = column_state[current_column];
        expect_frame_titles_help_and_value(t, current_column, col.row, 13);
        // Item 10 with top 1 is lit on row 12. When the lit row is 3 itself, as after the scroll
        // up, row 4 serves as the unlit one to compare.
        int lit = 3 + col.row - col.top, cell = (col.x + 4) / 8;
        EXPECT_EQ(t.at(lit, cell).background, 12);
        EXPECT_EQ(t.at(lit == 3 ? 4 : 3, cell).background, 1);
    }
}

// The edit box's seven lines on seven rows of their own, the names beside it
// kept where they show; 24 rows in all.
TEST(TextScreen, EditBoxBelowAndAboveTheCurrentRow)
{
    start_screen_at(0, 0, 0);
    headless_type({key_enter});
    headless_type_text("-1.5Е3"_cp866);
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    text_screen t = read_screen();
    ASSERT_EQ(t.rows, 24);
    const int tops[4] = {0, 0, 0, 0};
    // The box covers rows 9 to 15, so the first six names keep their usual rows 3 to 8, and the
    // seventh shares row 9 with the box's top edge.
    for (int i = 0; i < 6; i++) expect_rows(t, 3 + i, {names_row(i, tops)});
    EXPECT_EQ(t.utf8(9).substr(0, 3 + 2 * 9), "║ПЛОТНОСТЬ"); // Cyrillic: 2 bytes each, ║ 3
    // Offsets here are bytes: the nine letters take 18, then five blanks lead to the corner, which
    // is cell 15, the same column the substr calls below start from.
    EXPECT_EQ(t.utf8(9).find("╔══"), t.utf8(9).find("ПЛОТНОСТЬ") + 2 * 9 + 5);
    std::string field = t.row(14);
    EXPECT_EQ(field.substr(15, 1), std::string(vertical));
    EXPECT_EQ(field.substr(23, 6), std::string("-1.5Е3"_cp866)) << "the typed text in the field";
    EXPECT_EQ(t.row(10).substr(15, 52), std::string("║ ВВЕДИТЕ НОВОЕ ЗНАЧЕНИЕ И НАЖМИТЕ КЛАВИШУ \"Enter\" ║"_cp866));
    EXPECT_EQ(t.row(12).substr(15, 52), std::string("║      НАЖАТИЕ КЛАВИШИ \"Esc\" - ОТКАЗ ОТ ВВОДА      ║"_cp866));
    EXPECT_EQ(t.row(15).substr(15, 52), std::string("╚══════════════════════════════════════════════════╝"_cp866));
    EXPECT_EQ(t.at(10, 17).background, 7);
    EXPECT_EQ(t.at(10, 17).foreground, 0);
    EXPECT_EQ(t.at(14, 30).background, 8) << "the input field";
    // The box adds four rows to the screen, so the line under the names moves from 13 to 17.
    expect_frame_titles_help_and_value(t, 0, 0, 17);

    start_screen_at(1, 5, 0);
    headless_type({key_enter});
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    t = read_screen();
    ASSERT_EQ(t.rows, 24);
    EXPECT_EQ(t.row(3).substr(15, 52), std::string("╔══════════════════════════════════════════════════╗"_cp866));
    EXPECT_EQ(t.row(4).substr(15, 52), std::string("║ ВВЕДИТЕ НОВОЕ ЗНАЧЕНИЕ И НАЖМИТЕ КЛАВИШУ \"Enter\" ║"_cp866));
    EXPECT_EQ(t.row(9).substr(15, 52), std::string("╚══════════════════════════════════════════════════╝"_cp866));
    const int tops0[4] = {0, 0, 0, 0};
    // With the box on rows 3 to 9, names from the fifth on stand four rows lower than usual: item
    // 4 is on row 11 instead of 7, and item 9 on 16, just above the line at 17.
    for (int i = 4; i < visible_rows; i++) expect_rows(t, 7 + i, {names_row(i, tops0)});
}

TEST(TextScreen, ExitBoxOnFiveRows)
{
    start_screen_at(0, 0, 0);
    headless_type({key_esc});
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    text_screen t = read_screen();
    ASSERT_EQ(t.rows, 23);
    const char* const lines[5] = {
        "╔══════════════════════════════════════════════════════════╗"_cp866,
        "║                                                          ║"_cp866,
        "║ З А К О Н Ч И Т Ь   Р Е Д А К Т И Р О В А Н И Е  ? (Д/Н) ║"_cp866,
        "║                                                          ║"_cp866,
        "╚══════════════════════════════════════════════════════════╝"_cp866,
    };
    // The box starts at cell 12 and is 60 cells wide, on rows 6 to 10. It adds three rows, hence
    // 23 in all and the line under the names at 16.
    for (int i = 0; i < 5; i++) EXPECT_EQ(utf8_of(t.row(6 + i).substr(12, 60)), utf8_of(lines[i])) << "line " << i;
    // Item 3 still shows to the left of the box; only the 11 cells before it are compared.
    EXPECT_EQ(t.row(6).substr(0, 11), row_of({{0, vertical}, {10, item_names[0][3]}}).substr(0, 11));
    expect_frame_titles_help_and_value(t, 0, 0, 16);
}

// ---- Golden text screens ---------------------------------------------------------------------
// tests/golden/text_NAME.txt: the 24 rows as UTF-8, then each row's foreground
// and background colours as hex digits (a blank's foreground as '.'). The
// terminal sessions (tests/e2e/terminal.py) compare tmux's screen with them.

static std::string golden_text(const text_screen& t)
{
    std::string out;
    for (int r = 0; r < text_rows; r++) out += t.utf8(r) + "\n";
    // The first pass writes the foregrounds of all rows, the second the backgrounds. A blank has
    // no glyph to show its foreground, so that is written as a dot and cannot cause a difference.
    for (int back = 0; back < 2; back++)
        for (int r = 0; r < text_rows; r++) {
            for (int c = 0; c < text_columns; c++) {
                const text_cell& cell = t.at(r, c);
                out += back ? "0123456789ABCDEF"[cell.background]
                            : cell.character == ' ' ? '.' : "0123456789ABCDEF"[cell.foreground];
            }
            out += "\n";
        }
    return out;
}

static void expect_golden_text(const char* name)
{
    std::string path = std::string(VORMIX1_TEST_DATA "/../golden/text_") + name + ".txt";
    std::string now = golden_text(read_screen());
    const char* regenerate = std::getenv("VORMIX1_REGENERATE_GOLDEN");
    // With the variable set and not empty, the present screen becomes the golden file and nothing
    // is compared, so such a run says nothing about whether the screen is right.
    if (regenerate != nullptr && regenerate[0] != '\0') {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(now.data(), 1, now.size(), f);
        std::fclose(f);
        return;
    }
    // Opened in binary, as for writing, so the bytes compare without any newline translation.
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path << " is missing; run scripts/regenerate-golden.sh";
    std::string golden;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) golden.append(buffer, n);
    std::fclose(f);
    EXPECT_EQ(now, golden) << path;
}

// The states the terminal sessions reach: all values zero, keys typed one by one.
TEST(TextScreenGolden, StartNavigationEditBoxAndExitBox)
{
    struct golden_case { const char* name; std::vector<uint16_t> keys; };
    // A typed key holds the character in its low byte: 0x0231, 0x342E and 0x0635 enter 1.5 in the
    // edit box. The names complete the golden files' paths, so renaming a case needs its file
    // renamed too.
    const golden_case cases[] = {
        {"start", {}},
        {"page_down", {key_tab, key_down, key_down, key_down, key_pgdn}},
        {"edit_box", {key_down, key_enter, 0x0231, 0x342E, 0x0635}},
        {"exit_box", {key_esc}},
    };
    for (const golden_case& g : cases) {
        SCOPED_TRACE(g.name);
        // Each case starts afresh, or the cursor and page left by the previous one would carry
        // over.
        start_screen_at(0, 0, 0);
        for (uint16_t key : g.keys) headless_type({key});
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        expect_golden_text(g.name);
    }
}

// ---- Fewer rows: tmux's status line, tmux in tmux -----------------------------------------------

static bool has_letter_or_digit(const std::string& cp866_row)
{
    for (char b : cp866_row) {
        unsigned char c = static_cast<unsigned char>(b);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c < 0xB0) ||
            (c >= 0xE0 && c < 0xF2))
            return true;
    }
    return false;
}

// Squeezed into 23 or 22 rows, each screen keeps every row with a letter or
// a digit, in order; only rows of the frame and empty rows go, and with them
// their page lines, which the mouse goes by.
TEST(TextScreen, SqueezedIntoFewerRowsKeepsEveryText)
{
    struct squeeze_case { const char* what; int column, row; std::vector<uint16_t> keys; void (*dialog)(); };
    const squeeze_case cases[] = {
        {"the start screen", 0, 0, {}, editor_loop},
        {"the edit box below the current row", 0, 0, {key_enter}, editor_loop},
        {"the edit box above it", 1, 5, {key_enter}, editor_loop},
        {"the exit box", 0, 0, {key_esc}, editor_loop},
        {"the exit box lower down", 2, 8, {key_esc}, editor_loop},
        {"the box of a file held by another", 0, 0, {}, [] { retry_save_dialog("data.dat"); }},
        {"the recovery question", 3, 2, {}, [] { confirm_recovery_dialog(3, 1); }},
    };
    for (const squeeze_case& k : cases)
        for (int most : {22, 23}) {
            SCOPED_TRACE(std::string(k.what) + " in " + std::to_string(most) + " rows");
            start_screen_at(k.column, k.row, 0);
            for (uint16_t key : k.keys) headless_type({key});
            EXPECT_THROW(k.dialog(), headless_out_of_keys);
            text_screen whole = read_screen();
            int whole_lines[text_rows];
            text_row_lines(whole_lines);
            text_screen t = read_screen(most);
            int lines[text_rows];
            ASSERT_EQ(text_row_lines(lines), t.rows);
            ASSERT_EQ(t.rows, std::min(whole.rows, most));
            int kept = 0;
            for (int r = 0; r < whole.rows; r++) {
                if (kept < t.rows && t.row(kept) == whole.row(r) && lines[kept] == whole_lines[r]) {
                    kept++;
                    continue;
                }
                EXPECT_FALSE(has_letter_or_digit(whole.row(r))) << "row " << r << " left out: " << whole.utf8(r);
            }
            EXPECT_EQ(kept, t.rows) << "the rows kept are the screen's, in order";
            for (int r = t.rows; r < text_rows; r++) EXPECT_EQ(t.row(r), std::string(text_columns, ' '));
        }
}

// Squeezed, the empty row inside a box goes first, then the frame's top: the
// edit box in 22 rows keeps its borders and the frame its titles.
TEST(TextScreen, SqueezeTakesTheEmptyRowsInABoxFirst)
{
    start_screen_at(0, 0, 0);
    headless_type({key_enter});
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    text_screen whole = read_screen();
    ASSERT_EQ(whole.rows, 24);
    text_screen t = read_screen(23);
    for (int r = 0; r < 13; r++) EXPECT_EQ(t.row(r), whole.row(r)) << "row " << r;
    for (int r = 13; r < 23; r++) EXPECT_EQ(t.row(r), whole.row(r + 1)) << "row " << r;
    t = read_screen(22);
    for (int r = 0; r < 12; r++) EXPECT_EQ(t.row(r), whole.row(r + 1)) << "row " << r;
    for (int r = 12; r < 22; r++) EXPECT_EQ(t.row(r), whole.row(r + 2)) << "row " << r;
    EXPECT_EQ(t.row(13).substr(15, 52), std::string("╚══════════════════════════════════════════════════╝"_cp866));
}

// Lines of text less than half a glyph (4 page lines) apart share a row where
// their glyphs stand in different cells; 4 apart, or in the same cells, they
// take a row each.
TEST(TextScreen, LinesShareARowBelowHalfAGlyphApart)
{
    struct grouping_case { int apart, second_x, rows; };
    const grouping_case cases[] = {{0, 80, 1}, {3, 80, 1}, {4, 80, 2}, {7, 80, 2}, {3, 8, 2}};
    for (const grouping_case& g : cases) {
        SCOPED_TRACE("lines " + std::to_string(g.apart) + " apart, the second at x " + std::to_string(g.second_x));
        start_screen_at(0, 0, 0);
        setfillstyle(1, 0);
        bar(0, 0, 639, 349);
        setcolor(15);
        outtextxy(8, 100, "AB");
        outtextxy(g.second_x, 100 + g.apart, "CD");
        text_screen t = read_screen();
        ASSERT_EQ(t.rows, g.rows);
        int lines[text_rows];
        text_row_lines(lines);
        EXPECT_EQ(lines[0], 100);
        if (g.rows == 1) {
            EXPECT_EQ(t.row(0), row_of({{8, "AB"}, {g.second_x, "CD"}}));
        } else {
            EXPECT_EQ(t.row(0), row_of({{8, "AB"}}));
            EXPECT_EQ(t.row(1), row_of({{g.second_x, "CD"}}));
            EXPECT_EQ(lines[1], 100 + g.apart);
        }
    }
}
