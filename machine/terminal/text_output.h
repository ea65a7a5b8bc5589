// The text screen sent to a terminal: the cells that differ from what it shows,
// with cursor moves and the sixteen colours as the terminal's own sixteen, in
// the terminal's character set; the notice for a terminal too small for it.
#pragma once

#include "host/terminal.h"

#include "machine/terminal/text_screen.h"

// The most bytes one update can take: every cell with a move (at most 14
// bytes), both colours (10) and its character (3).
constexpr int text_output_room = text_rows * text_columns * 32 + 64;

// The colours a terminal shows: the sixteen; the Linux console's eight, bold
// for the bright foregrounds; none (NO_COLOR, a VT100): light backgrounds as
// reverse video, bright foregrounds bold.
enum text_colours { colours_sixteen, colours_linux, colours_none };

// A terminal of that size, showing nothing we know of: the next update clears
// it and sends the whole screen, centred, as many of its rows as it has room for.
void text_output_reset(int columns, int rows, text_colours colours = colours_sixteen);
// The rows of the text screen a terminal of that many rows shows.
int text_output_rows(int rows);
// The bytes that bring the terminal from what it shows to cells
// (text_rows x text_columns), into out (text_output_room); their count.
int text_output_update(const text_cell* cells, terminal_charset charset, char* out);
// The terminal cell, 0-based, the screen's top-left stands on since the reset.
void text_output_origin(int* column, int* row);
// Whether the text screen fits the terminal's size.
bool text_output_fits(int columns, int rows);
// The terminal cleared with, at its top, how large it must be and that Esc
// then Д still end the run with the save; the count.
int text_output_too_small(int columns, int rows, terminal_charset charset, char* out);
