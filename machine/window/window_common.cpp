// What both windows share: the smooth step's samples for the picture, the tail
// of a key's taking, the mouse and the paste turned into the machine's events.
#include <vector>

#include "machine/events.h"
#include "machine/graphics.h"
#include "machine/key_translation.h"
#include "machine/key_usages.h"
#include "machine/keys.h"
#include "machine/window/picture_scale.h"
#include "machine/window/window.h"

static picture_rect sampled;                  // the picture the samples are for, in the drawable area
static std::vector<smooth_sample> column_samples; // the smooth step across it, one a column
static std::vector<smooth_sample> row_samples; // and down it, one a row
unsigned long window_pixels_sent;             // picture pixels presented since the window opened

// ---- The picture ------------------------------------------------------------------------------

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

void window_closed()
{
    column_samples = std::vector<smooth_sample>();
    row_samples = std::vector<smooth_sample>();
    window_pixels_sent = 0;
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
