// The text screen read from the shown page and the glyph plane beside it: the
// glyphs found by the pixels they left, their lines of text gathered into rows,
// each glyph in the cell its left edge is nearest to.
#include "machine/terminal/text_screen.h"

#include <algorithm>
#include <cstring>

#include "machine/graphics.h"

constexpr uint8_t double_vertical = 0xBA;     // ║
constexpr uint8_t single_vertical = 0xB3;     // │

// One glyph on the page, found by the pixels of it still showing.
struct glyph_found {
    int16_t x, y;                             // its top-left pixel as drawn
    uint8_t character;                        // CP866
    uint8_t colour;                           // of its pixels
    int16_t pixels;                           // of its pixels still showing
};

// A row of the text screen: page lines of text less than half a glyph apart
// whose glyphs fall in different cells.
struct text_row {
    int first_line;                           // top line of its first line of text
    bool used[text_columns];                  // cells a glyph of it stands in
};

static uint32_t keys[screen_width * screen_height]; // tagged pixels: glyph, then colour
static glyph_found found[screen_width * screen_height / 8]; // glyphs of the page in line order
static int found_count;                       // entries of found
static int lines[screen_height];              // top lines of text, rising
static int line_count;                        // entries of lines
static text_row rows[text_rows];              // the rows, top first
static int row_count;                         // entries of rows
static int row_of_line[screen_height];        // the row each line of text is on, -1: none

static int cell_of(int x)
{
    return (x + 4) / 8;
}

static bool is_vertical(uint8_t character)
{
    return character == double_vertical || character == single_vertical;
}

// Every glyph showing on the page, sorted by line, then left edge: each tagged
// pixel gives its glyph's top-left corner.
static void find_glyphs(const uint8_t* page, const uint16_t* tags)
{
    int n = 0;
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++) {
            uint16_t tag = tags[screen_width * y + x];
            if (tag == 0) continue;
            uint32_t gy = static_cast<uint32_t>(y - tag_row(tag)), gx = static_cast<uint32_t>(x - tag_column(tag));
            keys[n++] = gy << 22 | gx << 12 | tag_character(tag) << 4 | page[screen_width * y + x];
        }
    std::sort(keys, keys + n);
    found_count = 0;
    for (int k = 0; k < n; k++) {
        glyph_found g = {static_cast<int16_t>(keys[k] >> 12 & 1023), static_cast<int16_t>(keys[k] >> 22),
                         static_cast<uint8_t>(keys[k] >> 4), static_cast<uint8_t>(keys[k] & 15), 1};
        glyph_found* last = found_count > 0 ? &found[found_count - 1] : nullptr;
        if (last && last->x == g.x && last->y == g.y && last->character == g.character)
            last->pixels++;
        else
            found[found_count++] = g;
    }
}

static bool is_line(const bool* has_glyph, int y)
{
    return y >= 0 && y < screen_height && has_glyph[y];
}

// The lines with a text on them. A line of verticals only counts where it lies
// inside a box: lines a glyph's height apart reach from it up and down to lines
// of other glyphs. The frame's own verticals stand between the rows instead.
static void find_lines()
{
    bool has_glyph[screen_height] = {}, has_text[screen_height] = {};
    for (int k = 0; k < found_count; k++) {
        has_glyph[found[k].y] = true;
        if (!is_vertical(found[k].character)) has_text[found[k].y] = true;
    }
    line_count = 0;
    for (int y = 0; y < screen_height; y++) {
        if (!has_glyph[y]) continue;
        bool kept = has_text[y];
        if (!kept) {
            int up = y - 8, down = y + 8;
            while (is_line(has_glyph, up) && !has_text[up]) up -= 8;
            while (is_line(has_glyph, down) && !has_text[down]) down += 8;
            kept = is_line(has_glyph, up) && is_line(has_glyph, down);
        }
        if (kept) lines[line_count++] = y;
    }
}

// Whether the glyphs of line y fit in the cells row r leaves free.
static bool fits(const text_row& r, int y)
{
    for (int k = 0; k < found_count; k++)
        if (found[k].y == y && cell_of(found[k].x) < text_columns && r.used[cell_of(found[k].x)]) return false;
    return true;
}

static void take_cells(text_row* r, int y)
{
    for (int k = 0; k < found_count; k++)
        if (found[k].y == y && cell_of(found[k].x) < text_columns) r->used[cell_of(found[k].x)] = true;
}

static void gather_rows()
{
    row_count = 0;
    for (int y = 0; y < screen_height; y++) row_of_line[y] = -1;
    for (int i = 0; i < line_count; i++) {
        int y = lines[i];
        text_row* last = row_count > 0 ? &rows[row_count - 1] : nullptr;
        if (!last || y - last->first_line >= 4 || !fits(*last, y)) {
            if (row_count == text_rows) return;
            last = &rows[row_count++];
            std::memset(last, 0, sizeof *last);
            last->first_line = y;
        }
        take_cells(last, y);
        row_of_line[y] = row_count - 1;
    }
}

// The colour most pixels of the 8x8 area at (x, y) have that no glyph drew,
// or fallback when glyphs drew them all.
static uint8_t background_of(const uint8_t* page, const uint16_t* tags, int x, int y, uint8_t fallback)
{
    int counts[16] = {};
    for (int py = y; py < y + 8 && py < screen_height; py++)
        for (int px = x; px < x + 8 && px < screen_width; px++)
            if (tags[screen_width * py + px] == 0) counts[page[screen_width * py + px] & 15]++;
    int best = -1;
    for (int c = 0; c < 16; c++)
        if (counts[c] > 0 && (best < 0 || counts[c] > counts[best])) best = c;
    return best < 0 ? fallback : static_cast<uint8_t>(best);
}

// The glyph each cell of a row shows: one of the row's lines, the most pixels
// showing where two share a cell, else a vertical crossing the row's middle.
static void choose_glyphs(int row, const glyph_found** chosen)
{
    const text_row& r = rows[row];
    for (int c = 0; c < text_columns; c++) chosen[c] = nullptr;
    int middle = r.first_line + 3;
    for (int k = 0; k < found_count; k++) {
        const glyph_found& g = found[k];
        int c = cell_of(g.x);
        if (c >= text_columns) continue;
        bool in_row = row_of_line[g.y] == row;
        if (in_row && (!chosen[c] || g.pixels > chosen[c]->pixels)) chosen[c] = &g;
    }
    for (int k = 0; k < found_count; k++) {
        const glyph_found& g = found[k];
        int c = cell_of(g.x);
        if (c < text_columns && !r.used[c] && is_vertical(g.character) && g.y <= middle && middle < g.y + 8)
            chosen[c] = &g;
    }
}

// What a row shows: 0 nothing but blanks and verticals, 1 the frame's lines
// too, 2 a letter or a digit.
static int row_content(const text_cell* row)
{
    int content = 0;
    for (int c = 0; c < text_columns; c++) {
        uint8_t ch = row[c].character;
        if (ch == ' ' || is_vertical(ch)) continue;
        if (ch >= 0xB0 && ch < 0xE0) content = 1; // CP866's box drawing
        else return 2;
    }
    return content;
}

// Row after row taken out until most_rows are left: the emptiest first, the
// topmost of them; the rows' page lines go with them, for the mouse.
static void squeeze_rows(text_cell* cells, int most_rows)
{
    while (row_count > most_rows) {
        int drop = 0;
        for (int row = 1; row < row_count; row++)
            if (row_content(cells + row * text_columns) < row_content(cells + drop * text_columns)) drop = row;
        std::memmove(cells + drop * text_columns, cells + (drop + 1) * text_columns,
                     sizeof *cells * text_columns * (row_count - drop - 1));
        std::memmove(rows + drop, rows + drop + 1, sizeof *rows * (row_count - drop - 1));
        row_count--;
        for (int c = 0; c < text_columns; c++) cells[row_count * text_columns + c] = {' ', 7, 0};
    }
}

int read_text_screen(const uint8_t* page, text_cell* cells, int most_rows)
{
    const uint16_t* tags = reinterpret_cast<const uint16_t*>(glyph_page(shown_page()));
    find_glyphs(page, tags);
    find_lines();
    gather_rows();
    for (int i = 0; i < text_rows * text_columns; i++) cells[i] = {' ', 7, 0};
    for (int row = 0; row < row_count; row++) {
        const glyph_found* chosen[text_columns];
        choose_glyphs(row, chosen);
        for (int c = 0; c < text_columns; c++) {
            text_cell& cell = cells[row * text_columns + c];
            const glyph_found* g = chosen[c];
            if (g) {
                cell = {g->character, g->colour, background_of(page, tags, g->x, g->y, g->colour)};
                continue;
            }
            uint8_t behind = background_of(page, tags, 8 * c, rows[row].first_line, 0);
            cell = {' ', behind, behind};
        }
    }
    squeeze_rows(cells, most_rows);
    return row_count;
}

int text_row_lines(int* lines)
{
    for (int row = 0; row < row_count; row++) lines[row] = rows[row].first_line;
    return row_count;
}
