// The window loop, one for every window: the key wait and the pump with its
// once-per-refresh pace, the presents, the smooth step's samples and the tail
// of a key's taking; a window only takes events, draws, opens and closes. The
// terminal stands in for the window where none opens, or where it is asked for.
#include "machine/window/window.h"
#include "machine/window/window_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/backend.h"
#include "machine/cp866.h"
#include "machine/graphics.h"
#include "machine/key_translation.h"
#include "machine/key_usages.h"
#include "machine/keys.h"
#include "machine/events.h"
#include "machine/window/picture_scale.h"
#include "machine/messages.h"
#include "host/terminal.h"

static uint32_t frame_ms;                     // one refresh of the display
static uint32_t last_present_ms;              // milliseconds() of the last present
static picture_rect sampled;                  // the picture the samples are for, in the drawable area
static std::vector<smooth_sample> column_samples; // the smooth step across it, one a column
static std::vector<smooth_sample> row_samples; // and down it, one a row
unsigned long window_pixels_sent;             // picture pixels presented since the window opened
static bool on_terminal;                      // the terminal shows the page, not a window

// ---- The window or the terminal ----------------------------------------------------------------

static uint32_t milliseconds()
{
    return on_terminal ? terminal_window_milliseconds() : chosen_window_milliseconds();
}

static void wait_event()
{
    if (on_terminal) terminal_window_wait_event();
    else chosen_window_wait_event();
}

static bool take_event()
{
    return on_terminal ? terminal_window_take_event() : chosen_window_take_event();
}


// --terminal or VORMIX1_DISPLAY=terminal asks for the terminal,
// VORMIX1_DISPLAY=window for the window alone; otherwise the terminal where
// no window opens. Without either the window's reason is the one told.
static int16_t open_display(char* reason, int size)
{
    const char* asked = std::getenv("VORMIX1_DISPLAY");
    bool terminal_only = terminal_asked_for() || (asked != nullptr && std::strcmp(asked, "terminal") == 0);
    bool window_only = asked != nullptr && std::strcmp(asked, "window") == 0;
    on_terminal = false;
    if (!terminal_only && chosen_window_open(reason, size) == 0) return 0;
    if (window_only) return window_unavailable;
    char terminal_reason[160];
    if (terminal_window_open(terminal_reason, sizeof terminal_reason) != 0) {
        if (terminal_only) std::snprintf(reason, size, "%s", terminal_reason);
        else if (!chosen_window_display_named()) // a terminal that cannot show the screen says why itself
            std::snprintf(reason, size, "%s", terminal_window_refused() ? terminal_reason : message_text(msg_no_display_nor_terminal));
        return window_unavailable;
    }
    on_terminal = true;
    return 0;
}

// ---- Presents ---------------------------------------------------------------------------------

void window_present(bool whole)
{
    page_rect rects[most_changed_rects];
    int count;
    const uint8_t* page = take_page_to_present(rects, &count);
    last_present_ms = milliseconds();
    if (on_terminal) terminal_window_draw(page, rects, count, whole);
    else chosen_window_draw(page, rects, count, whole);
}

bool prepare_samples(int drawable_w, int drawable_h)
{
    picture_rect picture = letterbox(drawable_w, drawable_h);
    bool same = sampled.x == picture.x && sampled.y == picture.y && sampled.w == picture.w &&
                sampled.h == picture.h && !column_samples.empty();
    sampled = picture;
    if (same) return false;
    int factor_x, factor_y;
    prescale_factors(picture, &factor_x, &factor_y);
    column_samples.resize(picture.w);
    row_samples.resize(picture.h);
    smooth_samples(picture.w, screen_width, factor_x, column_samples.data());
    smooth_samples(picture.h, screen_height, factor_y, row_samples.data());
    return true;
}

const picture_rect& sampled_picture()
{
    return sampled;
}

int reached_rects(const page_rect* rects, int count, int margin, picture_rect* reached)
{
    int n = 0;
    for (int k = 0; k < count; k++) {
        int x0, x1, y0, y1;
        smooth_reach(column_samples.data(), sampled.w, rects[k].x, rects[k].x + rects[k].w - 1, &x0, &x1);
        smooth_reach(row_samples.data(), sampled.h, rects[k].y, rects[k].y + rects[k].h - 1, &y0, &y1);
        x0 = x0 - margin < 0 ? 0 : x0 - margin;
        y0 = y0 - margin < 0 ? 0 : y0 - margin;
        x1 = x1 + margin > sampled.w ? sampled.w : x1 + margin;
        y1 = y1 + margin > sampled.h ? sampled.h : y1 + margin;
        if (x0 < x1 && y0 < y1) reached[n++] = {x0, y0, x1 - x0, y1 - y0};
    }
    return n;
}

void smooth_sampled(const uint8_t* page, const uint32_t colours[16], int x0, int x1, int y0, int y1, uint32_t* out,
                    int pitch)
{
    smooth_block(page, colours, column_samples.data(), row_samples.data(), x0, x1, y0, y1, out, pitch);
}

// ---- Keys -----------------------------------------------------------------------------------

bool toggles_full_screen(int usage, int modifiers)
{
    bool enter = usage == usage_enter || usage == usage_keypad_enter;
    return enter && (modifiers & key_alt) && !(modifiers & key_ctrl);
}

// Ctrl+V and Shift+Insert paste, Ctrl+C and Ctrl+Insert copy: no keys of the program's.
void window_take_key(int usage, int modifiers, const char* text)
{
    bool ctrl = (modifiers & (key_ctrl | key_shift | key_alt)) == key_ctrl;
    bool shift = (modifiers & (key_ctrl | key_shift | key_alt)) == key_shift;
    if ((ctrl && usage == usage_v) || (shift && usage == usage_insert)) {
        window_take_paste(false);
        return;
    }
    if (ctrl && (usage == usage_c || usage == usage_insert)) {
        window_event_put({event_copy, 0, 0, 0, 0, false});
        return;
    }
    uint16_t code = bios_key_code(usage, modifiers, text);
    if (code != 0)
        key_backlog_hold(code);
    else if (!(modifiers & (key_ctrl | key_alt)))
        key_backlog_hold_text(text);           // a key the PC lacked that still types
}

// ---- The mouse and the clipboard -------------------------------------------------------------

void window_take_paste(bool primary)
{
    window_event_put({event_paste, 0, 0, 0, 0, primary});
}

// The terminal has no clipboard of ours: its own paste comes as bracketed
// keys, and SDL, never started there, is not asked.
int backend_clipboard_text(bool primary, char* text, int size)
{
    if (on_terminal) return copy_utf8("", text, size);
    return chosen_window_clipboard_text(primary, text, size);
}

void backend_put_clipboard_text(const char* text)
{
    if (!on_terminal) chosen_window_put_clipboard_text(text);
}

// A press of the left button at a drawable pixel: the page pixel under it, when on the picture.
void window_take_click(int x, int y, int clicks)
{
    const picture_rect& p = sampled;
    if (p.w <= 0 || p.h <= 0 || x < p.x || y < p.y || x >= p.x + p.w || y >= p.y + p.h) return;
    window_event_put({event_click, (x - p.x) * screen_width / p.w, (y - p.y) * screen_height / p.h, clicks, 0, false});
}

void window_take_wheel(int steps)
{
    if (steps != 0) window_event_put({event_wheel, 0, 0, 0, steps, false});
}

// ---- The bell --------------------------------------------------------------------------------

void backend_bell()
{
    if (on_terminal) terminal_write("\a", 1);
    else chosen_window_bell();
}

// ---- The back end -----------------------------------------------------------------------------

int16_t backend_open(char* reason, int size)
{
    key_backlog_reset();
    console_learn_charset();
    window_events_reset();
    int16_t status = open_display(reason, size);
    if (status != 0) return status;
    int refresh = on_terminal ? 0 : chosen_window_refresh_rate();
    frame_ms = 1000 / (refresh > 0 ? refresh : 60);
    window_pixels_sent = 0;
    start_presenting();
    return 0;
}

void backend_close()
{
    if (on_terminal) terminal_window_close();
    else chosen_window_close();
    column_samples = std::vector<smooth_sample>();
    row_samples = std::vector<smooth_sample>();
}

// Blocks in the window's event wait, using no processor time, until a key is
// buffered or an event beyond keys waits for a reader of its kind.
void backend_wait_for_key()
{
    if (shown_page_changed()) window_present(false);
    key_backlog_pass_on();
    while (key_buffer_count() == 0 && !window_event_for_the_wait()) {
        wait_event();
        key_backlog_pass_on();
    }
}

// Takes in what has come so far, as far as the backlog has room and up to an
// event beyond keys, which keeps its place among them; while keys
// are queued the picture keeps up with the drawing, but at most once per
// refresh of the display.
void backend_pump()
{
    key_backlog_pass_on();
    while (key_backlog_has_room(chosen_most_keys_per_event()) && !window_event_waits() && take_event())
        key_backlog_pass_on();
    if (key_buffer_count() > 0 && shown_page_changed() && milliseconds() - last_present_ms >= frame_ms)
        window_present(false);
}
