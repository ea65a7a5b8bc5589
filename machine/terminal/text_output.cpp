// What the terminal shows of the text screen, kept to send only the cells
// that change: each run of changed cells costs a cursor move unless the
// cursor is already there, and colours are set only when they differ.
#include "machine/terminal/text_output.h"

#include <cstdio>
#include <cstring>

#include "machine/charsets.h"
#include "machine/cp866.h"
#include "machine/messages.h"

// The terminal's colour number of each EGA colour: the same sixteen in the
// order ANSI gives them (red and blue change places, as cyan and brown do).
static const uint8_t ansi_of_ega[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static text_cell shown[text_rows * text_columns]; // what the terminal shows
static bool shown_known;                      // false: the terminal is to be cleared first
static int origin_column, origin_row;         // terminal cell of the screen's top-left, 0-based
static int cursor_row, cursor_column;         // where the terminal's cursor is; -1: unknown
static int foreground, background;            // colours set on the terminal; -1: unknown
static text_colours colours;                  // what the terminal shows of them
static int style;                             // colours_linux, colours_none: the attributes set; -1: unknown
static int shown_rows;                        // rows of the screen the terminal has room for

// A style's parts: the foreground and background as ANSI numbers 0-7, bold,
// reverse video.
constexpr int style_background = 8, style_bold = 64, style_reverse = 128;

void text_output_reset(int columns, int rows, text_colours shown_colours)
{
    shown_known = false;
    colours = shown_colours;
    shown_rows = text_output_rows(rows);
    origin_column = columns > text_columns ? (columns - text_columns) / 2 : 0;
    origin_row = rows > text_rows ? (rows - text_rows) / 2 : 0;
}

void text_output_origin(int* column, int* row)
{
    *column = origin_column;
    *row = origin_row;
}

int text_output_rows(int rows)
{
    return rows < text_rows ? rows : text_rows;
}

bool text_output_fits(int columns, int rows)
{
    return columns >= text_columns && rows >= text_rows_least;
}

static int put(char* out, const char* text)
{
    int n = static_cast<int>(std::strlen(text));
    std::memcpy(out, text, n);
    return n;
}

static int colour_code(int ega, bool back)
{
    return (ega < 8 ? (back ? 40 : 30) : (back ? 100 : 90)) + ansi_of_ega[ega & 7];
}

// Colours for the cell; a blank's foreground does not matter.
static int set_colours(const text_cell& cell, char* out)
{
    bool fore = cell.character != ' ' && cell.foreground != foreground;
    bool back = cell.background != background;
    if (!fore && !back) return 0;
    int n;
    if (fore && back)
        n = std::sprintf(out, "\033[%d;%dm", colour_code(cell.foreground, false), colour_code(cell.background, true));
    else
        n = std::sprintf(out, "\033[%dm", fore ? colour_code(cell.foreground, false) : colour_code(cell.background, true));
    if (fore) foreground = cell.foreground;
    background = cell.background;
    return n;
}

// A cell's style where the terminal has fewer colours; a blank keeps the
// foreground and bold set, which it does not show.
static int style_of(const text_cell& cell)
{
    int wanted;
    if (colours == colours_linux) {
        wanted = ansi_of_ega[cell.foreground & 7] | style_background * ansi_of_ega[cell.background & 7] |
                 (cell.foreground >= 8 ? style_bold : 0);
    } else {
        bool light = cell.background == 7 || cell.background >= 9;
        wanted = light ? style_reverse : cell.foreground >= 8 ? style_bold : 0;
    }
    if (cell.character == ' ' && style >= 0) wanted = (wanted & ~(style_bold | 7)) | (style & (style_bold | 7));
    return wanted;
}

// The style set whole, from the terminal's defaults.
static int set_style(const text_cell& cell, char* out)
{
    int wanted = style_of(cell);
    if (wanted == style) return 0;
    style = wanted;
    int n = put(out, "\033[0");
    if (wanted & style_bold) n += put(out + n, ";1");
    if (wanted & style_reverse) n += put(out + n, ";7");
    if (colours == colours_linux)
        n += std::sprintf(out + n, ";%d;%d", 30 + (wanted & 7), 40 + (wanted / style_background & 7));
    return n + put(out + n, "m");
}

static bool same(const text_cell& a, const text_cell& b)
{
    return a.character == b.character && a.background == b.background &&
           (a.character == ' ' || a.foreground == b.foreground);
}

static int move_to(int row, int column, char* out)
{
    if (row == cursor_row && column == cursor_column) return 0;
    cursor_row = row;
    cursor_column = column;
    return std::sprintf(out, "\033[%d;%dH", origin_row + row + 1, origin_column + column + 1);
}

int text_output_update(const text_cell* cells, terminal_charset charset, char* out)
{
    int n = 0;
    if (!shown_known) {
        n += put(out, "\033[0m\033[2J");
        foreground = background = style = -1;
        cursor_row = cursor_column = -1;
        for (text_cell& c : shown) c = {0, 255, 255}; // matches no cell
        shown_known = true;
    }
    for (int row = 0; row < shown_rows; row++)
        for (int column = 0; column < text_columns; column++) {
            const text_cell& cell = cells[row * text_columns + column];
            text_cell& was = shown[row * text_columns + column];
            if (same(cell, was)) continue;
            n += move_to(row, column, out + n);
            n += colours == colours_sixteen ? set_colours(cell, out + n) : set_style(cell, out + n);
            n += charset_bytes(charset, cell.character, out + n);
            was = cell;
            // At the last column the cursor stays put until the next character.
            cursor_column = column + 1 < text_columns ? column + 1 : -1;
        }
    return n;
}

int text_output_too_small(int columns, int rows, terminal_charset charset, char* out)
{
    int n = put(out, "\033[0m\033[2J\033[H");
    char text[240];
    int length = std::snprintf(text, sizeof text, message_text(msg_terminal_too_small), text_columns, text_rows_least,
                               columns, rows);
    for (int k = 0; k < length; k++) n += charset_bytes(charset, static_cast<uint8_t>(text[k]), out + n);
    shown_known = false;
    return n;
}
