// The canvas's pixel of each EGA colour (ega_palette), laid out byte by byte
// as ImageData reads memory, whatever the machine's byte order.
#include "machine/web/canvas_pixels.h"

#include <cstring>

#include "machine/graphics.h"

void canvas_rgba(uint32_t colours[16])
{
    for (int c = 0; c < 16; c++) {
        const uint8_t bytes[4] = {ega_palette[c][0], ega_palette[c][1], ega_palette[c][2], 255};
        std::memcpy(&colours[c], bytes, sizeof bytes);
    }
}
