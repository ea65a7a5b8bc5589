// The smoothing of the enlarged page: each picture pixel takes the enlarged
// page at its centre, mixed linearly from the two nearest enlarged pixels
// across and the two down, in 256ths of a pixel.
#include "machine/picture_scale.h"

struct sample {
    int first, second;                        // page pixels (column or row) mixed
    int weight;                               // of second, in 256ths
};

// Where picture pixel `at` of `size` falls on the page enlarged `factor` times
// from `page_size` pixels: the centre of one maps to the centre of the other.
static sample sample_at(int at, int size, int page_size, int factor)
{
    long long enlarged = static_cast<long long>(page_size) * factor;
    long long position = ((2LL * at + 1) * enlarged * 256) / (2LL * size) - 128; // in 256ths
    if (position < 0) position = 0;
    if (position > (enlarged - 1) * 256) position = (enlarged - 1) * 256;
    long long left = position >> 8;
    long long right = left + 1 < enlarged ? left + 1 : left;
    return {static_cast<int>(left / factor), static_cast<int>(right / factor), static_cast<int>(position & 255)};
}

// Each of the four 8-bit channels of a and b mixed, weight in 256ths of b.
static uint32_t mix(uint32_t a, uint32_t b, int weight)
{
    if (a == b || weight == 0) return a;
    uint32_t even = ((a & 0x00FF00FF) * (256 - weight) + (b & 0x00FF00FF) * weight) >> 8 & 0x00FF00FF;
    uint32_t odd = (((a >> 8) & 0x00FF00FF) * (256 - weight) + ((b >> 8) & 0x00FF00FF) * weight) & 0xFF00FF00;
    return even | odd;
}

static uint32_t page_pixel(const video_cell* page, const uint32_t colours[16], int x, int y)
{
    return colours[page[cells_per_line * y + x / 8][x % 8] & 15];
}

void scale_band(const video_cell* page, const uint32_t colours[16], int picture_w, int picture_h, int factor_x,
                int factor_y, int first_row, int rows, uint32_t* out)
{
    for (int r = 0; r < rows; r++) {
        sample down = sample_at(first_row + r, picture_h, screen_height, factor_y);
        uint32_t* line = out + static_cast<long>(picture_w) * r;
        for (int x = 0; x < picture_w; x++) {
            sample across = sample_at(x, picture_w, screen_width, factor_x);
            uint32_t top = mix(page_pixel(page, colours, across.first, down.first),
                               page_pixel(page, colours, across.second, down.first), across.weight);
            uint32_t bottom = mix(page_pixel(page, colours, across.first, down.second),
                                  page_pixel(page, colours, across.second, down.second), across.weight);
            line[x] = mix(top, bottom, down.weight);
        }
    }
}
