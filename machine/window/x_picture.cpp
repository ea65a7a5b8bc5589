// The page's picture in a window on X by Xlib: the changed page pixels sent at
// page size and enlarged and smoothed by the server's Render, or, without it,
// the smooth step here and the picture put in the window's own pixels.
#include "machine/window/x_picture.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "machine/graphics.h"
#include "machine/window/window.h"

constexpr int band_rows = 32;                 // picture rows made at a time before they go out
static std::vector<uint32_t> band;            // band_rows rows of a block of the picture, XRGB8888
static uint32_t xrgb_colours[16];             // the 16 colours as XRGB8888, for the band
static Display* image_display;                // the connection while the picture goes by XPutImage; else null
static Window image_window;                   // the window on it
static GC image_gc;                           // puts the picture's bands into it
static XVisualInfo image_visual;              // the window's visual, whose pixels the bands are made of
static unsigned long image_cells[16];         // on a colour-mapped display, the cells of the 16 colours
static int factor_x, factor_y;                // the whole-pixel enlargement of the sampled picture
static Display* x_display;                    // the connection while the server scales; else null
static Window x_window;                       // the window on it
static XRenderPictFormat* page_format;        // 24-bit RGB, of the page and its enlargement
static XImage* page_image;                    // one colour of the page as bits, uploaded from
static uint32_t x_pixels[16];                 // the 16 colours as such pixels
static Pixmap page_pixmap;                    // the page at 640x350 on the server
static GC page_gc;                            // fills it with one colour through the mask
static Pixmap mask_pixmap;                    // the bits of one colour of a changed rectangle
static GC mask_gc;                            // for the uploads into it
static Picture page_picture;                  // it, enlarged by nearest pixels when read
static Pixmap enlarged_pixmap;                // a band of page rows enlarged by whole pixels, on the server
static Picture enlarged_picture;              // it, smoothed to the picture when read
static const int enlarged_rows = 32;          // page rows the server's enlarged band holds, not the whole page
static int enlarged_x, enlarged_y;            // the factors it was made for
static Picture window_picture;                // the window, drawn into

// ---- The picture made here, in the window's own pixels --------------------------------------

// The window's own pixel of an XRGB8888 colour: by the visual's masks, or on
// a colour-mapped display the nearest of the 16 colours given cells for it.
static unsigned long visual_pixel(uint32_t xrgb)
{
    int r = xrgb >> 16 & 255, g = xrgb >> 8 & 255, b = xrgb & 255;
    if (image_visual.c_class != TrueColor && image_visual.c_class != DirectColor) {
        int best = 0, best_distance = 1 << 30;
        for (int c = 0; c < 16; c++) {
            int dr = r - ega_palette[c][0], dg = g - ega_palette[c][1], db = b - ega_palette[c][2];
            int distance = dr * dr + dg * dg + db * db;
            if (distance < best_distance) best = c, best_distance = distance;
        }
        return image_cells[best];
    }
    unsigned long pixel = 0;
    const unsigned long masks[3] = {image_visual.red_mask, image_visual.green_mask, image_visual.blue_mask};
    const int values[3] = {r, g, b};
    for (int k = 0; k < 3; k++) {
        unsigned long mask = masks[k];
        int shift = 0;
        while (mask != 0 && !(mask >> shift & 1)) shift++;
        unsigned long top = mask >> shift;     // the channel's largest value
        pixel |= (values[k] * top + 127) / 255 << shift;
    }
    return pixel;
}

// A window of DirectColor looks its channels up in its map: a straight ramp
// for each, so that visual_pixel's values show as meant.
static void store_linear_ramps(Display* display, Colormap map, const XVisualInfo& visual)
{
    const unsigned long masks[3] = {visual.red_mask, visual.green_mask, visual.blue_mask};
    std::vector<XColor> entries(visual.colormap_size > 0 ? visual.colormap_size : 0);
    for (int i = 0; i < visual.colormap_size; i++) {
        XColor& entry = entries[i];
        entry = {};
        unsigned short* values[3] = {&entry.red, &entry.green, &entry.blue};
        const char flags[3] = {DoRed, DoGreen, DoBlue};
        for (int k = 0; k < 3; k++) {
            int shift = 0;
            while (masks[k] != 0 && !(masks[k] >> shift & 1)) shift++;
            unsigned long top = masks[k] >> shift;
            if (top == 0 || static_cast<unsigned long>(i) > top) continue;
            entry.pixel |= static_cast<unsigned long>(i) << shift;
            *values[k] = static_cast<unsigned short>(65535ul * i / top);
            entry.flags |= flags[k];
        }
    }
    if (!entries.empty()) XStoreColors(display, map, entries.data(), static_cast<int>(entries.size())); // one request
}

// What the connection's set-up told of a visual: no round trip.
static bool visual_info(Display* display, Visual* of, XVisualInfo* visual)
{
    XVisualInfo wanted;
    wanted.visualid = XVisualIDFromVisual(of);
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    if (found == nullptr) return false;
    *visual = found[0];
    XFree(found);
    return true;
}

// The window's visual, and on a colour-mapped display a cell for each of the 16 colours.
bool x_picture_start_image(Display* display, Window window, Visual* visual, Colormap map)
{
    if (!visual_info(display, visual, &image_visual)) return false;
    for (int c = 0; c < 16; c++) {
        XColor colour;
        colour.red = static_cast<unsigned short>(ega_palette[c][0] * 257);
        colour.green = static_cast<unsigned short>(ega_palette[c][1] * 257);
        colour.blue = static_cast<unsigned short>(ega_palette[c][2] * 257);
        colour.flags = DoRed | DoGreen | DoBlue;
        image_cells[c] = 0;
        if (image_visual.c_class == TrueColor || image_visual.c_class == DirectColor) continue;
        if (XAllocColor(display, map, &colour)) {
            image_cells[c] = colour.pixel;
        } else { // a map of the window's own, all its cells writable: the first sixteen take the colours
            colour.pixel = static_cast<unsigned long>(c);
            XStoreColor(display, map, &colour);
            image_cells[c] = colour.pixel;
        }
    }
    if (image_visual.c_class == DirectColor) store_linear_ramps(display, map, image_visual);
    for (int c = 0; c < 16; c++)
        xrgb_colours[c] = uint32_t(ega_palette[c][0]) << 16 | ega_palette[c][1] << 8 | ega_palette[c][2];
    image_display = display;
    image_window = window;
    image_gc = XCreateGC(display, image_window, 0, nullptr);
    return true;
}


// The band's rows into the image in the visual's pixels: copied as they are
// where those are XRGB8888 in this machine's order, else a pixel at a time.
static void fill_image(XImage* image, int w, int rows)
{
    const uint16_t probe = 1;
    bool native = (*reinterpret_cast<const uint8_t*>(&probe) == 1) == (image->byte_order == LSBFirst);
    bool as_band = image->bits_per_pixel == 32 && native && image_visual.c_class == TrueColor &&
                   image_visual.red_mask == 0xFF0000 && image_visual.green_mask == 0xFF00 && image_visual.blue_mask == 0xFF;
    for (int r = 0; r < rows; r++) {
        const uint32_t* from = band.data() + static_cast<size_t>(w) * r;
        if (as_band) {
            std::copy(from, from + w, reinterpret_cast<uint32_t*>(image->data + image->bytes_per_line * r));
            continue;
        }
        for (int x = 0; x < w; x++) XPutPixel(image, x, r, visual_pixel(from[x]));
    }
}

// Picture columns [x0, x1) of rows [y0, y1) put into the window a band at a time.
static void put_block(const uint8_t* page, int x0, int x1, int y0, int y1)
{
    const picture_rect& picture = sampled_picture();
    int w = x1 - x0;
    band.resize(static_cast<size_t>(w) * band_rows);
    for (int y = y0; y < y1; y += band_rows) {
        int rows = y1 - y < band_rows ? y1 - y : band_rows;
        smooth_sampled(page, xrgb_colours, x0, x1, y, y + rows, band.data(), w);
        XImage* image = XCreateImage(image_display, image_visual.visual, image_visual.depth, ZPixmap, 0, nullptr, w,
                                     rows, 32, 0);
        if (image == nullptr) return;
        image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * rows));
        if (image->data == nullptr) {
            XDestroyImage(image);
            return;
        }
        fill_image(image, w, rows);
        XPutImage(image_display, image_window, image_gc, image, 0, 0, picture.x + x0, picture.y + y, w, rows);
        XDestroyImage(image);
    }
}

static void present_by_image(const uint8_t* page, const page_rect* rects, int count, bool whole, int w, int h)
{
    if (prepare_samples(w, h)) whole = true;
    const picture_rect& picture = sampled_picture();
    if (whole) {
        XSetForeground(image_display, image_gc, visual_pixel(0));
        XFillRectangle(image_display, image_window, image_gc, 0, 0, w, h);
        put_block(page, 0, picture.w, 0, picture.h);
        window_pixels_sent += static_cast<unsigned long>(w) * h;
    } else {
        picture_rect reached[most_changed_rects];
        int n = reached_rects(rects, count, 0, reached);
        for (int k = 0; k < n; k++) {
            put_block(page, reached[k].x, reached[k].x + reached[k].w, reached[k].y, reached[k].y + reached[k].h);
            window_pixels_sent += static_cast<unsigned long>(reached[k].w) * reached[k].h;
        }
    }
    XFlush(image_display);
}

// ---- The smooth step on the display server (X Render) --------------------------------------

static XTransform scale_transform(double x, double y)
{
    XTransform t = {{{XDoubleToFixed(x), 0, 0}, {0, XDoubleToFixed(y), 0}, {0, 0, XDoubleToFixed(1)}}};
    return t;
}

static void free_enlarged()
{
    if (enlarged_picture != 0) XRenderFreePicture(x_display, enlarged_picture);
    if (enlarged_pixmap != 0) XFreePixmap(x_display, enlarged_pixmap);
    enlarged_picture = 0;
    enlarged_pixmap = 0;
}

// A band of the page enlarged by whole pixels lives on the server; a new factor, a new one.
static bool prepare_enlarged()
{
    if (enlarged_picture != 0 && enlarged_x == factor_x && enlarged_y == factor_y) return false;
    free_enlarged();
    enlarged_x = factor_x;
    enlarged_y = factor_y;
    enlarged_pixmap = XCreatePixmap(x_display, x_window, screen_width * factor_x, enlarged_rows * factor_y, 24);
    XRenderPictureAttributes attributes;
    attributes.repeat = RepeatPad;            // the edge pixels are not mixed with nothing
    enlarged_picture = XRenderCreatePicture(x_display, enlarged_pixmap, page_format, CPRepeat, &attributes);
    XRenderSetPictureFilter(x_display, enlarged_picture, FilterBilinear, nullptr, 0);
    XTransform to_page = scale_transform(1.0 / factor_x, 1.0 / factor_y);
    XRenderSetPictureTransform(x_display, page_picture, &to_page);
    return true;
}

// The pixels of colour c in r as bits of the upload image, 1 where c is.
static void mark_colour(const uint8_t* page, const page_rect& r, int c)
{
    for (int y = r.y; y < r.y + r.h; y++) {
        uint8_t* bits = reinterpret_cast<uint8_t*>(page_image->data) + page_image->bytes_per_line * y;
        const uint8_t* row = page + screen_width * y;
        for (int x = r.x; x < r.x + r.w; x++) {
            uint8_t bit = static_cast<uint8_t>(1 << (x % 8));
            bits[x / 8] = (row[x] & 15) == c ? bits[x / 8] | bit : bits[x / 8] & ~bit;
        }
    }
}

// A changed rectangle goes up as one bit a pixel for each of its colours but
// the commonest, which fills it first: a glyph costs some bytes, not four a pixel.
static void upload(const uint8_t* page, const page_rect& r)
{
    int counts[16] = {};
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) counts[page[screen_width * y + x] & 15]++;
    int common = 0;
    for (int c = 1; c < 16; c++) common = counts[c] > counts[common] ? c : common;
    XSetFillStyle(x_display, page_gc, FillSolid);
    XSetForeground(x_display, page_gc, x_pixels[common]);
    XFillRectangle(x_display, page_pixmap, page_gc, r.x, r.y, r.w, r.h);
    XSetFillStyle(x_display, page_gc, FillStippled);
    for (int c = 0; c < 16; c++) {
        if (c == common || counts[c] == 0) continue;
        mark_colour(page, r, c);
        XPutImage(x_display, mask_pixmap, mask_gc, page_image, r.x, r.y, r.x, r.y, r.w, r.h);
        XSetStipple(x_display, page_gc, mask_pixmap); // the server may have kept a copy of the old bits
        XSetForeground(x_display, page_gc, x_pixels[c]);
        XFillRectangle(x_display, page_pixmap, page_gc, r.x, r.y, r.w, r.h);
    }
    window_pixels_sent += static_cast<unsigned long>(r.w) * r.h;
}

// The picture rows of r go out a band at a time: the page rows they sample,
// with a margin, are enlarged into the band, which the whole-page transform
// reads moved up by a whole number of rows, so each pixel mixes as before.
static void smooth_on_server(const picture_rect& r)
{
    const picture_rect& p = sampled_picture();
    double sx = double(screen_width * factor_x) / p.w, sy = double(screen_height * factor_y) / p.h;
    int band = enlarged_rows * factor_y, margin = factor_y + 2;
    int left = std::max(0, static_cast<int>(r.x * sx) - factor_x - 2); // only the columns r samples
    int right = std::min(screen_width * factor_x, static_cast<int>((r.x + r.w) * sx) + factor_x + 2);
    for (int y0 = r.y; y0 < r.y + r.h;) {
        int first = std::max(0, static_cast<int>(y0 * sy) - margin) / factor_y;
        first = std::max(0, std::min(first, screen_height - enlarged_rows)); // the band's bottom is the page's
        int top = first * factor_y;
        int y1 = static_cast<int>((top + band - margin) / sy) - 1;
        if (first == screen_height - enlarged_rows) y1 = r.y + r.h;
        y1 = std::min(std::max(y1, y0 + 1), r.y + r.h);
        XRenderComposite(x_display, PictOpSrc, page_picture, None, enlarged_picture, left, top, 0, 0, left, 0,
                         right - left, band);
        XTransform to_band = scale_transform(sx, sy);
        to_band.matrix[1][2] = XDoubleToFixed(-top);
        XRenderSetPictureTransform(x_display, enlarged_picture, &to_band);
        XRenderComposite(x_display, PictOpSrc, enlarged_picture, None, window_picture, r.x, y0, 0, 0, p.x + r.x,
                         p.y + y0, r.w, y1 - y0);
        y0 = y1;
    }
}

static void black_bars(int w, int h)
{
    const picture_rect& p = sampled_picture();
    XRenderColor black = {0, 0, 0, 0xFFFF};
    if (p.x > 0) XRenderFillRectangle(x_display, PictOpSrc, window_picture, &black, 0, 0, p.x, h);
    if (p.x + p.w < w) XRenderFillRectangle(x_display, PictOpSrc, window_picture, &black, p.x + p.w, 0, w - p.x - p.w, h);
    if (p.y > 0) XRenderFillRectangle(x_display, PictOpSrc, window_picture, &black, 0, 0, w, p.y);
    if (p.y + p.h < h) XRenderFillRectangle(x_display, PictOpSrc, window_picture, &black, 0, p.y + p.h, w, h - p.y - p.h);
}

// Only the changed page pixels go to the server, at page size; the server
// enlarges them by whole pixels and smooths the picture rectangles they reach.
static void present_by_server(const uint8_t* page, const page_rect* rects, int count, bool whole, int w, int h)
{
    bool new_size = prepare_samples(w, h);
    const picture_rect& picture = sampled_picture();
    if (new_size) prescale_factors(picture, &factor_x, &factor_y);
    for (int k = 0; k < count; k++) upload(page, rects[k]);
    if (new_size) whole = true;
    if (prepare_enlarged()) whole = true;
    if (whole) {
        black_bars(w, h);
        smooth_on_server({0, 0, picture.w, picture.h});
    } else {
        picture_rect reached[most_changed_rects];
        int n = reached_rects(rects, count, 1, reached); // the server's fixed point may sample a pixel further
        for (int k = 0; k < n; k++) smooth_on_server(reached[k]);
    }
    XFlush(x_display);
}

// Whether the server keeps pixmaps of that depth: a request for another one
// would be a protocol error, which ends the program.
static bool has_pixmap_depth(Display* display, int depth)
{
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int k = 0; k < count; k++) found = found || formats[k].depth == depth;
    if (formats != nullptr) XFree(formats);
    return found;
}

// The server scales when the window is an X11 one and the server has Render;
// the page lives there in 24-bit pixels, 8 bits a colour.
bool x_picture_start_server(Display* display, Window window, Visual* visual, Colormap map)
{
    int event_base, error_base;
    if (!XRenderQueryExtension(display, &event_base, &error_base)) return false;
    XRenderPictFormat* window_format = XRenderFindVisualFormat(display, visual);
    page_format = XRenderFindStandardFormat(display, PictStandardRGB24);
    // A colour-mapped window would get the server's colour cube, not the 16
    // colours: it is drawn by Xlib instead.
    XVisualInfo info;
    if (window_format == nullptr || window_format->type != PictTypeDirect || page_format == nullptr ||
        !has_pixmap_depth(display, 24) || !has_pixmap_depth(display, 1) ||
        !visual_info(display, visual, &info))
        return false;
    if (info.c_class == DirectColor) store_linear_ramps(display, map, info);
    char* data = static_cast<char*>(std::malloc(screen_width / 8 * screen_height));
    if (data == nullptr) return false;
    page_image = XCreateImage(display, visual, 1, XYBitmap, 0, data, screen_width, screen_height, 8,
                              screen_width / 8);
    if (page_image == nullptr) {
        std::free(data);
        return false;
    }
    page_image->byte_order = LSBFirst;        // as mark_colour writes the bits
    page_image->bitmap_bit_order = LSBFirst;
    x_display = display;
    x_window = window;
    for (int c = 0; c < 16; c++)
        x_pixels[c] = uint32_t(ega_palette[c][0]) << 16 | ega_palette[c][1] << 8 | ega_palette[c][2];
    page_pixmap = XCreatePixmap(display, x_window, screen_width, screen_height, 24);
    page_gc = XCreateGC(display, page_pixmap, 0, nullptr);
    mask_pixmap = XCreatePixmap(display, x_window, screen_width, screen_height, 1);
    XGCValues values;
    values.foreground = 1;
    values.background = 0;
    mask_gc = XCreateGC(display, mask_pixmap, GCForeground | GCBackground, &values);
    page_picture = XRenderCreatePicture(display, page_pixmap, page_format, 0, nullptr);
    XRenderSetPictureFilter(display, page_picture, FilterNearest, nullptr, 0);
    window_picture = XRenderCreatePicture(display, x_window, window_format, 0, nullptr);
    return true;
}

static void stop_server_scaling()
{
    free_enlarged();
    XRenderFreePicture(x_display, window_picture);
    XRenderFreePicture(x_display, page_picture);
    XFreeGC(x_display, page_gc);
    XFreeGC(x_display, mask_gc);
    XFreePixmap(x_display, mask_pixmap);
    XFreePixmap(x_display, page_pixmap);
    XDestroyImage(page_image);
    page_image = nullptr;
    x_display = nullptr;
}

// ---- Either ---------------------------------------------------------------------------------------

bool x_picture_started()
{
    return x_display != nullptr || image_display != nullptr;
}

bool x_picture_server_scales()
{
    return x_display != nullptr;
}

void x_picture_draw(const uint8_t* page, const page_rect* rects, int count, bool whole, int w, int h)
{
    if (x_display != nullptr)
        present_by_server(page, rects, count, whole, w, h);
    else if (image_display != nullptr)
        present_by_image(page, rects, count, whole, w, h);
}

void x_picture_stop()
{
    if (x_display != nullptr) stop_server_scaling();
    if (image_display != nullptr) XFreeGC(image_display, image_gc);
    image_display = nullptr;
}
