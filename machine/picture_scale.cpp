// The mixing of the smooth step: two page pixels' colours across, the two
// results down, each 8-bit channel in 256ths.
#include "machine/picture_scale.h"

#include "machine/graphics.h"

uint32_t mix_pixels(uint32_t a, uint32_t b, int weight)
{
    if (a == b || weight == 0) return a;
    constexpr uint32_t even = 0x00FF00FF;
    uint32_t keep = 256 - weight;
    uint32_t low = (((a & even) * keep + (b & even) * weight) >> 8) & even;
    uint32_t high = (((a >> 8) & even) * keep + ((b >> 8) & even) * weight) & ~even;
    return low | high;
}

// One picture pixel of a page row, smoothed across.
static uint32_t across(const uint8_t* row, const uint32_t colours[16], const smooth_sample& s)
{
    return mix_pixels(colours[row[s.first] & 15], colours[row[s.second] & 15], s.weight);
}

void smooth_block(const uint8_t* page, const uint32_t colours[16], const smooth_sample* columns,
                  const smooth_sample* rows, int x0, int x1, int y0, int y1, uint32_t* out)
{
    for (int y = y0; y < y1; y++) {
        const smooth_sample& down = rows[y];
        const uint8_t* top = page + screen_width * down.first;
        const uint8_t* bottom = page + screen_width * down.second;
        for (int x = x0; x < x1; x++, out++)
            *out = mix_pixels(across(top, colours, columns[x]), across(bottom, colours, columns[x]), down.weight);
    }
}
