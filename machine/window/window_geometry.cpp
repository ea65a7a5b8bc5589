// Letterbox and scale arithmetic of the window, kept apart from SDL so the
// tests can check it.
#include "machine/window/window_geometry.h"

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

void initial_window_position(int left, int top, int right, int bottom, int outer_w, int outer_h, int earlier,
                             int step, int* x, int* y)
{
    int cx = left + (right - left - outer_w) / 2, cy = top + (bottom - top - outer_h) / 2;
    *x = cx < left ? left : cx;
    *y = cy < top ? top : cy;
    for (int k = 0; k < earlier; k++) {
        bool fits = *x + step + outer_w <= right && *y + step + outer_h <= bottom;
        *x = fits ? *x + step : left;
        *y = fits ? *y + step : top;
    }
}

// Picture pixel d's centre lands at (d + 1/2) * enlarged / picture in the
// enlarged page; the sample lies between the enlarged pixels whose centres
// are either side of it, as a bilinear filter takes them.
void smooth_samples(int picture_size, int page_size, int factor, smooth_sample* samples)
{
    long enlarged = static_cast<long>(page_size) * factor, twice = 2L * picture_size;
    for (int d = 0; d < picture_size; d++) {
        long at = (2L * d + 1) * enlarged - picture_size; // the sample, in units of 1/twice
        if (at < 0) at = 0;
        long left = at / twice, right = left + 1 < enlarged ? left + 1 : enlarged - 1;
        smooth_sample& s = samples[d];
        s.first = static_cast<int>(left / factor);
        s.second = static_cast<int>(right / factor);
        s.weight = s.first == s.second ? 0 : static_cast<int>(at % twice * 256 / twice);
    }
}

void smooth_reach(const smooth_sample* samples, int picture_size, int first, int last, int* from, int* to)
{
    int a = 0;
    while (a < picture_size && samples[a].second < first) a++;
    int b = a;
    while (b < picture_size && samples[b].first <= last) b++;
    *from = a;
    *to = b;
}
