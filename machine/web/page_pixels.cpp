// The page's colour numbers as the canvas's RGBA, the same sixteen colours as
// every back end (ega_palette), each pixel opaque.
#include "machine/web/page_pixels.h"

#include "machine/graphics.h"

void page_to_rgba(const uint8_t* page, const page_rect& r, uint8_t* rgba)
{
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) {
            const uint8_t* colour = ega_palette[page[y * screen_width + x] & 15];
            uint8_t* out = rgba + 4 * (y * screen_width + x);
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
            out[3] = 255;
        }
}
