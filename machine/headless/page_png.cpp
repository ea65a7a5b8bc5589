// Video pages as PNG files: saved as 4-bit indexed images in the EGA colours,
// loaded back from any 640x350 image whose every pixel is one of those colours.
#include "machine/headless/page_png.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/graphics.h"
#include "machine/png_bytes.h"

bool save_page_png(const video_cell* page, const char* path)
{
    std::vector<uint8_t> pixels(screen_width * screen_height);
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++)
            pixels[screen_width * y + x] = page[cells_per_line * y + x / 8][x % 8] & 15;
    std::vector<uint8_t> png = ega_png_bytes(pixels.data(), screen_width, screen_height);
    FILE* f = png.empty() ? nullptr : std::fopen(path, "wb");
    if (f == nullptr) return false;
    bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && written;
}

// The EGA colour of an RGB triple, or -1 when it is none of the sixteen.
static int ega_color(const uint8_t* rgb)
{
    for (int c = 0; c < 16; c++)
        if (std::memcmp(rgb, ega_palette[c], 3) == 0) return c;
    return -1;
}

bool load_page_png(const char* path, video_cell* page)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    if (image.width != screen_width || image.height != screen_height) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    std::vector<uint8_t> colors(screen_width * screen_height);
    for (int i = 0; i < screen_width * screen_height; i++) {
        int c = ega_color(&rgb[3 * i]);
        if (c < 0) return false;              // the page stays as it was
        colors[i] = static_cast<uint8_t>(c);
    }
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++) page[cells_per_line * y + x / 8][x % 8] = colors[screen_width * y + x];
    return true;
}
