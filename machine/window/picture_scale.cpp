// The mixing of the smooth step: two page pixels' colours across, the two
// results down, each 8-bit channel in 256ths.
#include "machine/window/picture_scale.h"

#include <cstring>
#include <vector>

#include "machine/graphics.h"

static std::vector<uint32_t> across_lines;    // two page rows of the block being made, smoothed across

uint32_t mix_pixels(uint32_t a, uint32_t b, int weight)
{
    if (a == b || weight == 0) return a;
    constexpr uint32_t even = 0x00FF00FF;
    uint32_t keep = 256 - weight;
    uint32_t low = (((a & even) * keep + (b & even) * weight) >> 8) & even;
    uint32_t high = (((a >> 8) & even) * keep + ((b >> 8) & even) * weight) & ~even;
    return low | high;
}

// Columns [x0, x1) of the picture from one page row, smoothed across.
static void smooth_across(const uint8_t* row, const uint32_t colours[16], const smooth_sample* columns, int x0,
                          int x1, uint32_t* line)
{
    for (int x = x0; x < x1; x++, line++) {
        const smooth_sample& s = columns[x];
        *line = mix_pixels(colours[row[s.first] & 15], colours[row[s.second] & 15], s.weight);
    }
}

// The two page rows a picture row lies between are smoothed across once and
// kept while the rows below still use them: most rows then cost one mix a pixel.
void smooth_block(const uint8_t* page, const uint32_t colours[16], const smooth_sample* columns,
                  const smooth_sample* rows, int x0, int x1, int y0, int y1, uint32_t* out, int pitch)
{
    int width = x1 - x0;
    if (width <= 0) return;
    across_lines.resize(2 * static_cast<size_t>(width));
    uint32_t* lines[2] = {across_lines.data(), across_lines.data() + width};
    int held[2] = {-1, -1};                   // page row each line holds
    for (int y = y0; y < y1; y++, out += pitch) {
        const smooth_sample& down = rows[y];
        int a = held[0] == down.first ? 0 : held[1] == down.first ? 1 : -1;
        if (a < 0) {
            a = held[0] == down.second ? 1 : 0;
            smooth_across(page + screen_width * down.first, colours, columns, x0, x1, lines[a]);
            held[a] = down.first;
        }
        if (down.weight == 0) {
            std::memcpy(out, lines[a], sizeof(uint32_t) * width);
            continue;
        }
        int b = 1 - a;
        if (held[b] != down.second) {
            smooth_across(page + screen_width * down.second, colours, columns, x0, x1, lines[b]);
            held[b] = down.second;
        }
        for (int x = 0; x < width; x++) out[x] = mix_pixels(lines[a][x], lines[b][x], down.weight);
    }
}
