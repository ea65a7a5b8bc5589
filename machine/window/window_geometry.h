// Where the 640x350 page goes in the window: the 4:3 picture the monitor made
// of it, letterboxed in the drawable area, and the window's first size.
#pragma once

struct picture_rect {
    int x, y, w, h;                           // in drawable pixels
};

// The largest 4:3 rectangle centred in a drawable area of that size.
picture_rect letterbox(int drawable_w, int drawable_h);

// Whole-pixel factors that enlarge the page to at least the picture's size, so
// that the final smooth step only ever shrinks, and every row stays even.
void prescale_factors(const picture_rect& picture, int* factor_x, int* factor_y);

// The window's first size on a desktop of that usable size: the largest
// multiple of 320x240 within nine tenths of it, at least 640x480.
void initial_window_size(int desktop_w, int desktop_h, int* w, int* h);

// Where a window of outer_w x outer_h (its frame included) first stands in
// the work area [left, right) x [top, bottom) of the monitor it opens on:
// centred, then step pixels right and down for each of the earlier windows
// over the same file, so that none hides another; a step that would take it
// past the area's right or bottom edge starts again at the area's top left,
// and it never begins above or left of the area.
void initial_window_position(int left, int top, int right, int bottom, int outer_w, int outer_h, int earlier,
                             int step, int* x, int* y);

// One picture pixel of the smooth step along one axis: the two page pixels its
// sample falls between (after the whole-pixel enlargement by factor) and the
// second's share of it, out of 256.
struct smooth_sample {
    int first, second, weight;
};

// The samples of all picture_size pixels of an axis of the page's page_size
// pixels, enlarged by factor, into samples[0..picture_size).
void smooth_samples(int picture_size, int page_size, int factor, smooth_sample* samples);

// The picture pixels [*from, *to) whose samples touch page pixels [first, last].
void smooth_reach(const smooth_sample* samples, int picture_size, int first, int last, int* from, int* to);
