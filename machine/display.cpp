// The display, one for every back end: the back end opened as asked, the key
// wait and the pump with its once-per-refresh pace, and the presents of what
// changed; a back end only opens, takes events, draws and closes (backend.h).
#include <cstdio>
#include <cstring>

#include "machine/backend.h"
#include "machine/events.h"
#include "machine/graphics.h"
#include "machine/keys.h"
#include "machine/messages.h"

// Rows closer than this many pixels side by side join one rectangle.
constexpr int join_gap = 16;

static const display_calls* shown;            // the back end opened last; before any, the window
static uint32_t frame_ms;                     // one refresh of the display
static uint32_t last_present_ms;              // milliseconds() of the last present
static uint8_t presented[screen_height][screen_width]; // the page as last presented
static bool presented_valid;                  // false: the next take gives the whole page
static unsigned long presented_changes;       // page_change_count() at the last present
static bool presented_once;                   // anything presented since the display opened

static const display_calls* display()
{
    return shown != nullptr ? shown : displays.window;
}

// ---- What changed since the last present ---------------------------------------------------------
// A copy of the presented picture, compared row by row at present time, gives
// the changed rectangles in page pixels, exact whatever wrote the page.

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

static bool shown_page_changed()
{
    return !presented_once || page_change_count() != presented_changes;
}

// ---- Presents ------------------------------------------------------------------------------------

void display_present(bool whole)
{
    page_rect rects[most_changed_rects];
    int count = take_changed_rects(rects);
    // Handing out the page counts as a change, which this present already shows.
    const uint8_t* page = reinterpret_cast<const uint8_t*>(video_page(shown_page()));
    presented_changes = page_change_count();
    presented_once = true;
    last_present_ms = display()->milliseconds();
    display()->draw(page, rects, count, whole);
}

// A back end that shows nothing is given nothing to draw.
static bool presents()
{
    return display()->draw != nullptr;
}

// ---- Opening ---------------------------------------------------------------------------------------

// The window first, unless the terminal alone is asked for, then the
// terminal where one is built. Without a request the window's reason is the
// one told where it had a display; else the terminal's where it was there
// but could not show the screen; else neither was there.
static int16_t open_back_end(const display_request& request, char* reason, int size)
{
    const display_calls* window = displays.window;
    const display_calls* terminal = displays.terminal;
    bool terminal_only = request.choice == display_terminal;
    shown = window;
    if (!terminal_only) {
        int16_t status = window->open(request, reason, size);
        if (status == 0 || request.choice == display_window || terminal == nullptr) return status;
    } else if (terminal == nullptr) {
        std::snprintf(reason, size, "%s", message_text(msg_no_terminal));
        return window_unavailable;
    }
    char terminal_reason[160];
    if (terminal->open(request, terminal_reason, sizeof terminal_reason) == 0) {
        shown = terminal;
        return 0;
    }
    if (terminal_only) std::snprintf(reason, size, "%s", terminal_reason);
    else if (!window->was_there())
        std::snprintf(reason, size, "%s", terminal->was_there() ? terminal_reason : message_text(msg_no_display_nor_terminal));
    return window_unavailable;
}

int16_t display_open(const display_request& request, char* reason, int size)
{
    key_backlog_reset();
    displays.console->learn_charset();
    window_events_reset();
    int16_t status = open_back_end(request, reason, size);
    if (status != 0) return status;
    int refresh = display()->refresh_rate();
    frame_ms = 1000 / (refresh > 0 ? refresh : 60);
    if (presents()) {
        presented_once = false;
        forget_presented_page();
    }
    return 0;
}

void display_close()
{
    display()->close();
}

// ---- Keys and events -------------------------------------------------------------------------------

// Blocks in the back end's event wait, using no processor time, until a key
// is buffered or an event beyond keys waits for a reader of its kind.
void display_wait_for_key()
{
    if (presents() && shown_page_changed()) display_present(false);
    key_backlog_pass_on();
    while (key_buffer_count() == 0 && !window_event_for_the_wait()) {
        display()->wait_event();
        key_backlog_pass_on();
    }
}

// Takes in what has come so far, as far as the backlog has room and up to an
// event beyond keys, which keeps its place among them; while keys are queued
// the picture keeps up with the drawing, but at most once per refresh of the
// display.
void display_pump()
{
    key_backlog_pass_on();
    while (key_backlog_has_room(display()->most_keys_per_event) && !window_event_waits() && display()->take_event())
        key_backlog_pass_on();
    if (presents() && key_buffer_count() > 0 && shown_page_changed() &&
        display()->milliseconds() - last_present_ms >= frame_ms)
        display_present(false);
}

void display_bell()
{
    display()->bell();
}

int display_clipboard_text(bool primary, char* text, int size)
{
    return display()->clipboard_text(primary, text, size);
}

void display_put_clipboard_text(const char* text)
{
    display()->put_clipboard_text(text);
}
