// Pictures for the terminal: the enlargement chosen for its size, and the
// sixel and kitty graphics encodings of the terminal pixels a changed page
// rectangle covers, each pixel the colour of the page pixel under it.
#include "machine/terminal/terminal_picture.h"

#include <cstdio>
#include <vector>

#include "machine/graphics.h"
#include "machine/png_bytes.h"

// Down for each one across, for 4:3 from 640x350: 640 * 3 / (350 * 4).
constexpr double aspect_down = 640.0 * 3 / (350.0 * 4);
constexpr int sixel_overshoot = 5;            // a sixel band may reach this far below the picture

// Of the enlargements between the page's own shape (as many down as across)
// and 4:3, the largest that fits.
// A terminal tells its pixel sizes in 16 bits (the system's winsize, the
// answers): sizes that make it larger were told wrong.
constexpr long long terminal_pixels_most = 65535;

bool place_picture(int columns, int rows, int cell_w, int cell_h, int most_w, int most_h, picture_place* place)
{
    if (cell_w <= 0 || cell_h <= 0 || rows < 2) return false;
    if (static_cast<long long>(columns) * cell_w > terminal_pixels_most ||
        static_cast<long long>(rows) * cell_h > terminal_pixels_most)
        return false;
    int width = columns * cell_w, height = (rows - 1) * cell_h - sixel_overshoot;
    if (most_w > 0 && most_w < width) width = most_w;
    if (most_h > 0 && most_h < height) height = most_h;
    long best = 0;
    for (int fx = 1; fx <= width / screen_width; fx++)
        for (int fy = fx; fy <= static_cast<int>(fx * aspect_down + 0.5) && screen_height * fy <= height; fy++)
            if (static_cast<long>(fx) * fy > best) {
                best = static_cast<long>(fx) * fy;
                place->factor_x = fx;
                place->factor_y = fy;
            }
    if (best == 0) return false;
    place->cell_w = cell_w;
    place->cell_h = cell_h;
    place->left = (columns * cell_w - screen_width * place->factor_x) / 2 / cell_w * cell_w;
    place->top = ((rows - 1) * cell_h - screen_height * place->factor_y) / 2 / cell_h * cell_h;
    return true;
}

// n rounded up to a multiple of step, but no further than most.
static int up_to_cell(int n, int step, int most)
{
    int up = (n + step - 1) / step * step;
    return up < most ? up : most;
}

// Whole cells: mlterm fills the rest of an image's last cells with its
// background, over the picture; only at the picture's own right and bottom
// edge, where the background lies beyond, does an image end inside a cell.
void rect_on_terminal(const picture_place& p, const page_rect& r, int* x0, int* y0, int* x1, int* y1)
{
    *x0 = (p.left + r.x * p.factor_x) / p.cell_w * p.cell_w;
    *y0 = (p.top + r.y * p.factor_y) / p.cell_h * p.cell_h;
    *x1 = up_to_cell(p.left + (r.x + r.w) * p.factor_x, p.cell_w, p.left + screen_width * p.factor_x);
    *y1 = up_to_cell(p.top + (r.y + r.h) * p.factor_y, p.cell_h, p.top + screen_height * p.factor_y);
}

// The colour of terminal pixel (x, y) of the picture: its page pixel's.
static int colour_at(const uint8_t* page, const picture_place& p, int x, int y)
{
    return page[screen_width * ((y - p.top) / p.factor_y) + (x - p.left) / p.factor_x] & 15;
}

static void move_cursor(std::string* out, const picture_place& p, int x0, int y0)
{
    char move[32];
    std::snprintf(move, sizeof move, "\033[%d;%dH", y0 / p.cell_h + 1, x0 / p.cell_w + 1);
    *out += move;
}

// n sixel characters c: repeated with !n where that is shorter.
static void put_run(std::string* out, int n, char c)
{
    if (n <= 3) {
        out->append(n, c);
        return;
    }
    char run[16];
    std::snprintf(run, sizeof run, "!%d%c", n, c);
    *out += run;
}

// One colour's sixels across a band, runs joined; trailing blanks left out.
static void sixel_colour(int c, const uint8_t* b, int w, std::string* out)
{
    char select[8];
    std::snprintf(select, sizeof select, "#%d", c);
    *out += select;
    int end = w;
    while (end > 0 && b[end - 1] == 0) end--;
    for (int x = 0; x < end;) {
        int n = 1;
        while (x + n < end && b[x + n] == b[x]) n++;
        put_run(out, n, static_cast<char>('?' + b[x]));
        x += n;
    }
}

// One band of six rows from y: the colour of most of its pixels painted over
// the whole band first, one run, then each other colour used over it.
static void sixel_band(const uint8_t* page, const picture_place& p, int x0, int x1, int y, int y1, std::string* out)
{
    int w = x1 - x0;
    std::vector<uint8_t> bits(16 * w, 0);
    int counts[16] = {};
    uint8_t rows = 0;                         // the band's rows inside the image
    for (int row = 0; row < 6 && y + row < y1; row++) {
        rows |= static_cast<uint8_t>(1 << row);
        for (int x = x0; x < x1; x++) {
            int c = colour_at(page, p, x, y + row);
            bits[c * w + (x - x0)] |= static_cast<uint8_t>(1 << row);
            counts[c]++;
        }
    }
    int most = 0;
    for (int c = 1; c < 16; c++)
        if (counts[c] > counts[most]) most = c;
    std::vector<uint8_t> whole(w, rows);
    sixel_colour(most, whole.data(), w, out);
    for (int c = 0; c < 16; c++) {
        if (c == most || counts[c] == 0) continue;
        *out += '$';
        sixel_colour(c, &bits[c * w], w, out);
    }
    *out += '-';
}

std::string sixel_of_rect(const uint8_t* page, const picture_place& p, const page_rect& r)
{
    int x0, y0, x1, y1;
    rect_on_terminal(p, r, &x0, &y0, &x1, &y1);
    std::string out;
    move_cursor(&out, p, x0, y0);
    char head[64];
    std::snprintf(head, sizeof head, "\033P0;1;0q\"1;1;%d;%d", x1 - x0, y1 - y0);
    out += head;
    for (int c = 0; c < 16; c++) {
        char colour[32];
        std::snprintf(colour, sizeof colour, "#%d;2;%d;%d;%d", c, (ega_palette[c][0] * 100 + 127) / 255,
                      (ega_palette[c][1] * 100 + 127) / 255, (ega_palette[c][2] * 100 + 127) / 255);
        out += colour;
    }
    for (int y = y0; y < y1; y += 6) sixel_band(page, p, x0, x1, y, y1, &out);
    out += "\033\\";
    return out;
}

static const char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static std::string base64(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (size_t k = 0; k < bytes.size(); k += 3) {
        uint32_t v = bytes[k] << 16 | (k + 1 < bytes.size() ? bytes[k + 1] << 8 : 0) |
                     (k + 2 < bytes.size() ? bytes[k + 2] : 0);
        out += base64_digits[v >> 18 & 63];
        out += base64_digits[v >> 12 & 63];
        out += k + 1 < bytes.size() ? base64_digits[v >> 6 & 63] : '=';
        out += k + 2 < bytes.size() ? base64_digits[v & 63] : '=';
    }
    return out;
}

// The page pixels of a rectangle, enlarged, as a 4-bit PNG in the EGA colours.
static std::vector<uint8_t> png_of_rect(const uint8_t* page, const picture_place& p, const page_rect& r)
{
    int w = r.w * p.factor_x, h = r.h * p.factor_y;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            pixels[static_cast<size_t>(w) * y + x] =
                page[screen_width * (r.y + y / p.factor_y) + r.x + x / p.factor_x] & 15;
    return ega_png_bytes(pixels.data(), w, h);
}

// The whole page goes out as image 1 placed at the picture's corner; a
// changed rectangle then replaces that part of the image's frame, so the
// terminal keeps one image, and what is placed follows.
std::string kitty_of_rect(const uint8_t* page, const picture_place& p, const page_rect& r)
{
    std::string data = base64(png_of_rect(page, p, r)), out;
    bool whole = r.x == 0 && r.y == 0 && r.w == screen_width && r.h == screen_height;
    if (whole) move_cursor(&out, p, p.left, p.top);
    constexpr size_t chunk = 4096;            // the protocol's most per escape
    for (size_t k = 0; k < data.size() || k == 0; k += chunk) {
        char head[96];
        int more = k + chunk < data.size() ? 1 : 0;
        if (k > 0)
            std::snprintf(head, sizeof head, "\033_Gm=%d;", more);
        else if (whole)
            std::snprintf(head, sizeof head, "\033_Ga=T,i=1,p=1,f=100,q=2,C=1,m=%d;", more);
        else
            std::snprintf(head, sizeof head, "\033_Ga=f,i=1,r=1,f=100,q=2,x=%d,y=%d,m=%d;", r.x * p.factor_x,
                          r.y * p.factor_y, more);
        out += head;
        out.append(data, k, chunk);
        out += "\033\\";
    }
    return out;
}
