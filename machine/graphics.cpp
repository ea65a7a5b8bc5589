// The machine's graphics, which every back end shares: the two video pages
// and their drawing, the graphics status with its messages, and the copy of
// what was last presented that gives the changed rectangles.
#include "machine/graphics.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "machine/cp866.h"
#include "machine/messages.h"

// initgraph's status for a driver or mode other than EGA 640x350 with two pages;
// the back end reports its own failure as window_unavailable.
constexpr int16_t invalid_mode = -10;
constexpr int title_size = 512;          // a title's bytes; a longer name is cut at a character's end
// Rows closer than this many pixels side by side join one rectangle.
constexpr int join_gap = 16;

static video_cell pages[2][page_cells];       // the two pages, spare cell included
static glyph_cell glyphs[2][page_cells];      // what each pixel of the pages was drawn as
static bool graphics_open;                    // between a successful initgraph and closegraph
static display_request requested;             // the display initgraph opens
static char title[title_size] = "vormix1"; // the window's, UTF-8
static int active_page;                       // page that bar and outtextxy draw on
static int visual_page;                       // page that is shown
static int16_t text_color = 15;               // as given to setcolor
static int16_t fill_color = 15;               // as given to setfillstyle
static int16_t status;                        // of the last operation, until graphresult reads it
static char failure_reason[160];              // CP866 line from the back end's last failure
static char message[200];                     // the text grapherrormsg hands out
static unsigned long page_changes;            // counts changes the shown picture may have had
unsigned long pixels_drawn;                   // set by bar and outtextxy, for the counts of tests
unsigned long pixels_drawn_in_view;           // those of them set on the page being shown
static uint8_t presented[screen_height][screen_width]; // the page as last presented
static bool presented_valid;                  // false: the next take gives the whole page
static unsigned long presented_changes;       // page_change_count() at the last present
static bool presented_once;                   // anything presented since presents_anew
static uint32_t presented_ms;                 // the back end's clock at the last present

// The EGA's default palette: what colours 0-15 of a page look like.
const uint8_t ega_palette[16][3] = {
    //  R     G     B
    {0x00, 0x00, 0x00}, //  0 black
    {0x00, 0x00, 0xAA}, //  1 blue
    {0x00, 0xAA, 0x00}, //  2 green
    {0x00, 0xAA, 0xAA}, //  3 cyan
    {0xAA, 0x00, 0x00}, //  4 red
    {0xAA, 0x00, 0xAA}, //  5 magenta
    {0xAA, 0x55, 0x00}, //  6 brown
    {0xAA, 0xAA, 0xAA}, //  7 light grey
    {0x55, 0x55, 0x55}, //  8 dark grey
    {0x55, 0x55, 0xFF}, //  9 light blue
    {0x55, 0xFF, 0x55}, // 10 light green
    {0x55, 0xFF, 0xFF}, // 11 light cyan
    {0xFF, 0x55, 0x55}, // 12 light red
    {0xFF, 0x55, 0xFF}, // 13 light magenta
    {0xFF, 0xFF, 0x55}, // 14 yellow
    {0xFF, 0xFF, 0xFF}, // 15 white
};

unsigned long page_change_count()
{
    return page_changes;
}

int shown_page()
{
    return visual_page;
}

int machine_active_page()
{
    return active_page;
}

bool machine_graphics_open()
{
    return graphics_open;
}

int machine_color()
{
    return text_color;
}

int machine_fill_color()
{
    return fill_color;
}

// What setting the graphics mode does: video memory cleared, page 0 drawn on
// and shown, the first colours.
static void reset_graphics_state()
{
    std::memset(pages, 0, sizeof pages);
    std::memset(glyphs, 0, sizeof glyphs);
    active_page = 0;
    visual_page = 0;
    text_color = 15;
    fill_color = 15;
    status = 0;
    page_changes++;
}

void graphics_reset()
{
    reset_graphics_state();
    graphics_open = false;
    requested = {};
    name_the_window("");
    failure_reason[0] = 0;
}

// ---- Opening and closing ---------------------------------------------------------------

bool graphics_mode_valid(int16_t driver, int16_t mode)
{
    if (driver == 3 && mode == 1) return true;
    status = invalid_mode;
    return false;
}

const display_request& requested_display()
{
    return requested;
}

char* graphics_failure_reason(int* size)
{
    *size = sizeof failure_reason;
    return failure_reason;
}

void graphics_opened(int16_t result)
{
    if (result != 0) {
        status = result;
        return;
    }
    reset_graphics_state();
    graphics_open = true;
}

void graphics_closed()
{
    graphics_open = false;
}

// ---- Graphics ----------------------------------------------------------------------------

int16_t graphresult()
{
    int16_t result = status;
    status = 0;
    return result;
}

const char* grapherrormsg(int16_t error)
{
    if (error == 0) return message_text(msg_no_graphics_error);
    if (error == invalid_mode) return message_text(msg_invalid_mode);
    const char* lead = error == window_unavailable ? message_text(msg_window_not_opened) : message_text(msg_graphics_error);
    std::size_t n = std::strlen(lead);
    std::memcpy(message, lead, n);
    if (error == window_unavailable) {
        std::size_t room = sizeof message - n - 1;
        std::size_t reason = strnlen(failure_reason, room);
        std::memcpy(message + n, failure_reason, reason);
        message[n + reason] = 0;
    } else {
        *std::to_chars(message + n, message + sizeof message - 1, error).ptr = 0;
    }
    return message;
}

int16_t getmaxx()
{
    return screen_width - 1;
}

int16_t getmaxy()
{
    return screen_height - 1;
}

void setactivepage(int16_t page)
{
    active_page = page == 1 ? 1 : 0;
}

void setvisualpage(int16_t page)
{
    visual_page = page == 1 ? 1 : 0;
    page_changes++;
}

void setfillstyle(int16_t, int16_t color)
{
    fill_color = color;
}

void setcolor(int16_t color)
{
    text_color = color;
}

// Colour numbers reach the pixels by their low four bits, as the EGA palette
// registers showed the six-bit values 56..62 as colours 8..14.
static uint8_t pixel_value(int16_t color)
{
    return static_cast<uint8_t>(color & 15);
}

void bar(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    int x0 = left < 0 ? 0 : left;
    int y0 = top < 0 ? 0 : top;
    int x1 = right > screen_width - 1 ? screen_width - 1 : right;
    int y1 = bottom > screen_height - 1 ? screen_height - 1 : bottom;
    uint8_t value = pixel_value(fill_color);
    if (x0 <= x1 && y0 <= y1) {
        unsigned long pixels = static_cast<unsigned long>(x1 - x0 + 1) * (y1 - y0 + 1);
        pixels_drawn += pixels;
        if (active_page == visual_page) pixels_drawn_in_view += pixels;
    }
    // The cells of a line lie side by side, so its pixels are 640 bytes in a row.
    uint8_t* page_bytes = reinterpret_cast<uint8_t*>(pages[active_page]);
    uint16_t* tags = reinterpret_cast<uint16_t*>(glyphs[active_page]);
    for (int y = y0; y <= y1 && x0 <= x1; y++) {
        std::memset(page_bytes + screen_width * y + x0, value, x1 - x0 + 1);
        std::memset(tags + screen_width * y + x0, 0, sizeof *tags * (x1 - x0 + 1));
    }
    page_changes++;
}

// One 8x8 glyph with its top-left pixel at (x, y); pixels off the page are skipped.
static void draw_glyph(int x, int y, uint8_t character, uint8_t value)
{
    for (int row = 0; row < 8; row++) {
        int py = y + row;
        if (py < 0 || py >= screen_height) continue;
        uint8_t bits = font_glyphs[character][row];
        for (int column = 0; column < 8; column++) {
            int px = x + column;
            if (!(bits & 0x80 >> column) || px < 0 || px >= screen_width) continue;
            pages[active_page][cells_per_line * py + px / 8][px % 8] = value;
            glyphs[active_page][cells_per_line * py + px / 8][px % 8] = glyph_tag(character, row, column);
            pixels_drawn++;
            if (active_page == visual_page) pixels_drawn_in_view++;
        }
    }
}

void outtextxy(int16_t x, int16_t y, const char* text)
{
    uint8_t value = pixel_value(text_color);
    for (int k = 0; text[k] != 0; k++)
        draw_glyph(x + 8 * k, y, static_cast<uint8_t>(text[k]), value);
    page_changes++;
}

video_cell* video_page(int page)
{
    page_changes++;                           // the caller may write through it
    return pages[page == 1 ? 1 : 0];
}

glyph_cell* glyph_page(int page)
{
    return glyphs[page == 1 ? 1 : 0];
}

glyph_cell* glyphs_beside(const video_cell* cell)
{
    int page = cell >= pages[1] ? 1 : 0;
    return glyphs[page] + (cell - pages[page]);
}

void request_display(const display_request& request)
{
    requested = request;
}

void name_the_window(const char* name)
{
    std::size_t length = strnlen(name, sizeof title - 16);
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) length--; // a whole character
    std::snprintf(title, sizeof title, length > 0 ? "%.*s — vormix1" : "%.*svormix1", static_cast<int>(length), name);
}

const char* window_title()
{
    return title;
}

// ---- What changed since the last present ---------------------------------------------------------

void forget_presented_page()
{
    presented_valid = false;
}

// The changed pixels of one row, first and last, or false when it is the same.
static bool changed_span(const uint8_t* row, const uint8_t* before, int* first, int* last)
{
    if (std::memcmp(row, before, screen_width) == 0) return false;
    int a = 0, b = screen_width - 1;
    while (row[a] == before[a]) a++;
    while (row[b] == before[b]) b--;
    *first = a;
    *last = b;
    return true;
}

static bool joins(const page_rect& r, int y, int first, int last)
{
    return r.y + r.h == y && first <= r.x + r.w + join_gap && last + join_gap >= r.x;
}

// The span of row y goes into a rectangle ending on the row above that it
// nearly touches, else into a new one; with the list full, into the last.
static void add_span(page_rect* rects, int* count, int y, int first, int last)
{
    int k = *count - 1;
    while (k >= 0 && !joins(rects[k], y, first, last)) k--;
    if (k < 0 && *count < most_changed_rects) {
        rects[(*count)++] = {first, y, last - first + 1, 1};
        return;
    }
    page_rect& r = rects[k < 0 ? *count - 1 : k];
    int x0 = first < r.x ? first : r.x, x1 = last > r.x + r.w - 1 ? last : r.x + r.w - 1;
    r = {x0, r.y, x1 - x0 + 1, y - r.y + 1};
}

int take_changed_rects(page_rect* rects)
{
    const uint8_t* page = reinterpret_cast<const uint8_t*>(video_page(shown_page()));
    if (!presented_valid) {
        std::memcpy(presented, page, sizeof presented);
        presented_valid = true;
        rects[0] = {0, 0, screen_width, screen_height};
        return 1;
    }
    int count = 0;
    for (int y = 0; y < screen_height; y++) {
        int first, last;
        const uint8_t* row = page + screen_width * y;
        if (!changed_span(row, presented[y], &first, &last)) continue;
        add_span(rects, &count, y, first, last);
        std::memcpy(presented[y], row, screen_width);
    }
    return count;
}

bool shown_page_changed()
{
    return !presented_once || page_change_count() != presented_changes;
}

// Handing out the page counts as a change, which this present already shows.
page_to_present take_page_to_present(uint32_t now)
{
    page_to_present p;
    p.count = take_changed_rects(p.rects);
    p.page = reinterpret_cast<const uint8_t*>(video_page(shown_page()));
    presented_changes = page_change_count();
    presented_once = true;
    presented_ms = now;
    return p;
}

void presents_anew()
{
    presented_once = false;
    forget_presented_page();
}

uint32_t last_present_ms()
{
    return presented_ms;
}
