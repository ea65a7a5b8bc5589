// The emulated PC's graphics: two 640x350 16-colour video pages with the
// drawing operations of a DOS graphics kernel, the video memory that the cell
// copy reads and writes, the screen font, and what was last presented of the page.
#pragma once

#include <cstdint>

// ---- Graphics ------------------------------------------------------------
// Integers are signed 16-bit as the graphics kernel took them; texts are
// NUL-terminated CP866 bytes drawn with the 8x8 font. initgraph and
// closegraph open and close the display, so machine/bios.cpp defines them.

void initgraph(int16_t* driver, int16_t* mode, const char* path); // 3 (EGA), 1 (640x350, two pages)
// initgraph's status when the back end cannot show a picture (no window opens).
constexpr int16_t window_unavailable = -2;
int16_t graphresult();                        // 0 or a negative status; reading it resets it to 0
const char* grapherrormsg(int16_t status);    // one line naming a failure, CP866, no line end
int16_t getmaxx();                            // 639
int16_t getmaxy();                            // 349
void setactivepage(int16_t page);             // page that drawing goes to
void setvisualpage(int16_t page);             // page that is shown
void setfillstyle(int16_t pattern, int16_t color); // pattern 1 (solid) only
void bar(int16_t left, int16_t top, int16_t right, int16_t bottom); // both corners inclusive
void setcolor(int16_t color);                 // colour of outtextxy
void outtextxy(int16_t x, int16_t y, const char* text); // glyph pixels only; the rest keep theirs
void closegraph();                            // back to the console (machine/bios.cpp)
// Which display the page goes to, as the command line and the environment ask
// (app/options.cpp): either, the window first; or the one named alone.
enum display_choice {
    display_either,                           // the window, the terminal where none opens
    display_window,                           // VORMIX1_DISPLAY=window: the window alone
    display_terminal,                         // --terminal, VORMIX1_DISPLAY=terminal
};
struct display_request {
    display_choice choice;
    bool text_screen;                         // VORMIX1_TERMINAL=text: no picture on the terminal
    bool sdl_window;                          // VORMIX1_DISPLAY=sdl: SDL's window where an X server is named too
};
// Before initgraph: the display it opens.
void request_display(const display_request& request);
// Before initgraph: the file the window shows, its UTF-8 name put in the
// window's title before the program's ("steel.dat — vormix1").
void name_the_window(const char* name);

// ---- Video memory, for the cell copy --------------------------------------
// A cell is 8 horizontally adjacent pixels of one scan line, a colour 0-15 in
// each byte, leftmost first. Cell (cx, ly) of a page is at offset 80 * ly + cx;
// every page has one spare cell after the displayed 28,000, as an EGA page had.

constexpr int screen_width = 640;
constexpr int screen_height = 350;
constexpr int cells_per_line = screen_width / 8;
constexpr int page_cells = cells_per_line * screen_height + 1;

typedef uint8_t video_cell[8];
video_cell* video_page(int page);             // page 1, every other number page 0

// ---- The machine's side, for its back ends --------------------------------
extern const uint8_t ega_palette[16][3];      // RGB of the EGA default colours 0-15
bool machine_graphics_open();                 // between a successful initgraph and closegraph
const char* window_title();                   // UTF-8: the name given, then the program's
unsigned long page_change_count();            // rises whenever the shown picture may change
int shown_page();                             // 0 or 1
void graphics_reset();                        // text mode, pages 0, first colours, no request
// The 8x8 screen font, CP866 order, embedded at build time from the console
// font named by the build (by default Debian's console-cyrillic 866_8x8.psf).
extern const uint8_t font_glyphs[256][8];     // 8 rows per glyph, top first, bit 7 leftmost

// ---- Opening and closing, for initgraph and closegraph ----------------------------
// initgraph's check of the mode asked for: false, with graphresult's status
// set, unless EGA (3) 640x350 with two pages (1).
bool graphics_mode_valid(int16_t driver, int16_t mode);
const display_request& requested_display();   // as request_display left it
// Where the display's open puts its one-line CP866 reason (size bytes).
char* graphics_failure_reason(int* size);
// The display's open returned status: a failure kept for graphresult, or
// else the graphics mode set (video memory cleared, page 0, first colours).
void graphics_opened(int16_t status);
void graphics_closed();                       // back to text mode

// ---- What the screen shows of the shown page, for the display and its back ends ---------------
// A copy of the presented picture, compared row by row at present time, gives
// the changed rectangles in page pixels, exact whatever wrote the page. A
// back end whose screen lost the picture (uncovered, resized, given back)
// draws all of it again from here, as the display draws what changed.

struct page_rect {
    int x, y, w, h;                           // in page pixels
};
constexpr int most_changed_rects = 16;        // rects take_changed_rects fills at most
struct page_to_present {
    const uint8_t* page;                      // the shown page's pixels, a colour a byte, 640 a line
    page_rect rects[most_changed_rects];      // what differs from the last present
    int count;                                // rects filled
};
// The shown page with what changed since the last present (all of it after
// presents_anew or forget_presented_page), taken as presented at now (the
// milliseconds of the shown back end's clock).
page_to_present take_page_to_present(uint32_t now);
void presents_anew();                         // the display opened: nothing presented on it yet
bool shown_page_changed();                    // since the last present, or none since presents_anew
uint32_t last_present_ms();                   // now as the last present was taken

// ---- For tests and benchmarks ------------------------------------------------
// The rectangles of the shown page that differ from what was last taken, and
// takes the page as presented; after forget_presented_page the whole page.
int take_changed_rects(page_rect* rects);
void forget_presented_page();
// What the headless machine's controls hand out (tests/support/headless_machine.h).
int machine_active_page();                    // 0 or 1
int machine_color();                          // as given to setcolor
int machine_fill_color();                     // as given to setfillstyle
// Counted by the drawing itself, so they stay in the program (two adds a call).
// Pixels that bar and outtextxy have set since the program started, on
// either page: what a pass costs in drawing.
extern unsigned long pixels_drawn;
extern unsigned long pixels_drawn_in_view;    // those set on the page being shown

// ---- What each pixel was drawn as --------------------------------------------
// Beside each page, for every pixel, the glyph pixel outtextxy set there, so the
// terminal can show the page's texts as characters (glyphs alike in the font,
// Latin and Cyrillic, stay apart); 0 where bar painted or nothing was drawn.
// The cell copy moves it with the cells.

typedef uint16_t glyph_cell[8];
constexpr uint16_t glyph_tag(uint8_t character, int row, int column)
{
    return static_cast<uint16_t>(0x8000 | character << 6 | row << 3 | column);
}
constexpr uint8_t tag_character(uint16_t tag) { return static_cast<uint8_t>(tag >> 6); }
constexpr int tag_row(uint16_t tag) { return tag >> 3 & 7; }
constexpr int tag_column(uint16_t tag) { return tag & 7; }
glyph_cell* glyph_page(int page);             // page 1, every other number page 0
// The glyph cells of the same page and offset as a cell of video_page.
glyph_cell* glyphs_beside(const video_cell* cell);
