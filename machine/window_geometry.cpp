// Letterbox and scale arithmetic of the window, kept apart from SDL so the
// tests can check it.
#include "machine/window_geometry.h"

picture_rect letterbox(int drawable_w, int drawable_h)
{
    picture_rect r;
    if (drawable_w * 3 > drawable_h * 4) {
        r.h = drawable_h;                     // wider than 4:3: bars left and right
        r.w = (drawable_h * 4 + 1) / 3;
    } else {
        r.w = drawable_w;                     // taller: bars above and below
        r.h = (drawable_w * 3 + 2) / 4;
    }
    if (r.w > drawable_w) r.w = drawable_w;
    if (r.h > drawable_h) r.h = drawable_h;
    r.x = (drawable_w - r.w) / 2;
    r.y = (drawable_h - r.h) / 2;
    return r;
}

void prescale_factors(const picture_rect& picture, int* factor_x, int* factor_y)
{
    *factor_x = (picture.w + 639) / 640;
    *factor_y = (picture.h + 349) / 350;
    if (*factor_x < 1) *factor_x = 1;
    if (*factor_y < 1) *factor_y = 1;
}

void initial_window_size(int desktop_w, int desktop_h, int* w, int* h)
{
    // In half steps (320x240), so that a desktop of 1080 lines less its panel
    // still gets 960x720 rather than the smallest window.
    int k = 2;
    while (320 * (k + 1) * 10 <= desktop_w * 9 && 240 * (k + 1) * 10 <= desktop_h * 9) k++;
    *w = 320 * k;
    *h = 240 * k;
}
