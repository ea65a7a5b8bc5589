// The one PNG writer: libpng's simplified write into memory, asked first for
// the size, for every image the program and its tools make.
#include "machine/png_bytes.h"

#include <png.h>

#include <cstring>

#include "machine/graphics.h"

// The image of that format (a colour map: colour_map's 16 entries) at its size.
static std::vector<uint8_t> png_bytes(const void* pixels, int width, int height, uint32_t format,
                                      const void* colour_map)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = colour_map != nullptr ? 16 : 0;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colour_map) || size == 0) return {};
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colour_map)) return {};
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> ega_png_bytes(const uint8_t* colours, int width, int height)
{
    return png_bytes(colours, width, height, PNG_FORMAT_RGB_COLORMAP, ega_palette);
}

std::vector<uint8_t> rgba_png_bytes(const uint8_t* rgba, int width, int height)
{
    return png_bytes(rgba, width, height, PNG_FORMAT_RGBA, nullptr);
}
