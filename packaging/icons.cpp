// The program's icons, drawn from its own start screen: the top left corner of
// the first column (frame, title, cursor bar) as square RGBA images at the
// usual sizes, as PNG files of the hicolor theme and as one Windows .ico.
// Usage: draw_icons START_SCREEN.png OUT_DIR
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/graphics.h"
#include "machine/headless/page_png.h"
#include "machine/png_bytes.h"

// The corner shown: the first column's frame and title and its first rows.
// The page's pixels are 480/350 times taller than wide on the 4:3 screen, so
// this many page rows make a square with this many page pixels across.
constexpr int crop_width = 160;
constexpr int crop_height = crop_width * screen_height * 4 / (screen_width * 3);

constexpr int icon_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256}; // hicolor's usual sizes
constexpr int ico_sizes[] = {16, 24, 32, 48, 64, 256};           // what Explorer asks for

// How much of source pixel s (of source_count) output pixel d (of
// out_count) covers, as a fraction of the output pixel.
static double coverage(int d, int out_count, int s, int source_count)
{
    double from = static_cast<double>(d) * source_count / out_count;
    double to = static_cast<double>(d + 1) * source_count / out_count;
    double overlap = std::min<double>(to, s + 1) - std::max<double>(from, s);
    return overlap > 0 ? overlap / (to - from) : 0;
}

// The corner at size x size, each output pixel the area average of the page
// pixels under it: sharp where the scale is whole, smoothed elsewhere.
static std::vector<uint8_t> draw_icon(const video_cell* page, int size)
{
    std::vector<uint8_t> rgba(4 * size * size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double sum[3] = {0, 0, 0};
            for (int sy = y * crop_height / size; sy < crop_height && sy <= (y + 1) * crop_height / size; sy++) {
                double wy = coverage(y, size, sy, crop_height);
                for (int sx = x * crop_width / size; sx < crop_width && sx <= (x + 1) * crop_width / size; sx++) {
                    double w = wy * coverage(x, size, sx, crop_width);
                    const uint8_t* rgb = ega_palette[page[cells_per_line * sy + sx / 8][sx % 8] & 15];
                    for (int c = 0; c < 3; c++) sum[c] += w * rgb[c];
                }
            }
            uint8_t* out = &rgba[4 * (size * y + x)];
            for (int c = 0; c < 3; c++) out[c] = static_cast<uint8_t>(sum[c] + 0.5);
            out[3] = 255;
        }
    return rgba;
}

static bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

static void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An .ico of PNG images (Windows Vista and later): the header, one directory
// entry per image (a size of 256 is written 0), then the images.
static std::vector<uint8_t> ico_bytes(const std::vector<std::vector<uint8_t>>& images, const int* sizes)
{
    std::vector<uint8_t> out;
    put_le(out, 0, 2);
    put_le(out, 1, 2); // an icon, not a cursor
    put_le(out, static_cast<uint32_t>(images.size()), 2);
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); i++) {
        put_le(out, sizes[i] & 255, 1);
        put_le(out, sizes[i] & 255, 1);
        put_le(out, 0, 1);  // no palette
        put_le(out, 0, 1);
        put_le(out, 1, 2);  // planes
        put_le(out, 32, 2); // bits per pixel
        put_le(out, static_cast<uint32_t>(images[i].size()), 4);
        put_le(out, offset, 4);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_icons START_SCREEN.png OUT_DIR\n");
        return 2;
    }
    std::vector<video_cell> page(page_cells);
    if (!load_page_png(argv[1], page.data())) {
        std::fprintf(stderr, "draw_icons: %s is no 640x350 page image\n", argv[1]);
        return 1;
    }
    std::filesystem::path out = argv[2];
    for (int size : icon_sizes) {
        std::string folder = std::to_string(size) + "x" + std::to_string(size);
        std::vector<uint8_t> bytes = rgba_png_bytes(draw_icon(page.data(), size).data(), size, size);
        if (bytes.empty() || !write_file(out / "hicolor" / folder / "apps" / "vormix1.png", bytes)) {
            std::fprintf(stderr, "draw_icons: cannot write the %s icon\n", folder.c_str());
            return 1;
        }
    }
    std::vector<std::vector<uint8_t>> images;
    bool drawn = true;
    for (int size : ico_sizes) {
        images.push_back(rgba_png_bytes(draw_icon(page.data(), size).data(), size, size));
        drawn = drawn && !images.back().empty();
    }
    if (!drawn || !write_file(out / "vormix1.ico", ico_bytes(images, ico_sizes))) {
        std::fprintf(stderr, "draw_icons: cannot write vormix1.ico\n");
        return 1;
    }
    return 0;
}
