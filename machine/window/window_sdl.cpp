// The SDL2 window, one of the display's back ends: the shown page drawn into a resizable
// window, the keys typed into it, and the display's part in ending a run: a lost
// connection or the session's quit (the signals are host/posix/signals.cpp's).
// The only file of the program that includes SDL or X11.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/signals.h"
#include "host/terminal.h"
#include "machine/backend.h"
#include "machine/cp866.h"
#include "machine/graphics.h"
#include "machine/key_translation.h"
#include "machine/events.h"
#include "machine/keys.h"
#include "machine/window/window.h"
#include "machine/window/window_sdl.h"
#include "machine/window/x_display_probe.h"
#include "machine/messages.h"

constexpr int band_rows = 32;                 // picture rows made at a time for a surface of another format
constexpr int start_attempts = 4;             // SDL_Init tries before the window counts as unavailable

static SDL_Window* window;                    // open while graphics is on
static uint32_t surface_format;               // pixel format of the window surface drawn into
static uint32_t ega_pixels[16];               // the 16 colours in that format, or as XRGB8888 for the band
static bool through_band;                     // the surface is not XRGB8888: drawn by blits from the band
static std::vector<uint32_t> band;            // band_rows rows of a block of the picture, XRGB8888
static Display* image_display;                // SDL's connection while the picture goes by XPutImage; else null
static Window image_window;                   // the window on it
static GC image_gc;                           // puts the picture's bands into it
static XVisualInfo image_visual;              // the window's visual, whose pixels the bands are made of
static unsigned long image_cells[16];         // on a colour-mapped display, the cells of the 16 colours
static int factor_x, factor_y;                // the whole-pixel enlargement of the sampled picture
static Display* x_display;                    // SDL's connection while the server scales; else null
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
static XIOErrorHandler previous_io_handler;   // X's handler of a lost connection before ours
static XErrorHandler previous_error_handler;  // X's handler of a refused request before ours
static int message_status;                    // the run's status while its box is shown

// ---- Ending the run -------------------------------------------------------------------------

// X calls this when the connection to the display breaks (the server ended,
// the link dropped), and ends the process if it returns; so it never returns.
// Nothing of the window can be closed without that connection. After the
// answer yes the file is saved before the window closes: the run ends with
// the save's status.
static int lose_display(Display*)
{
    end_if_saved();
    if (!claim_the_end()) wait_for_the_end();
    end_unsaved(message_text(msg_display_lost));
}

// A refused request (SDL's wake-up sent to a window just destroyed, say) ends
// the process in X's own handler, edits and all; the picture or the wake-up
// it was for only misses a step, so it is passed over. SDL keeps whatever
// handler it finds at its start as the one to fall back on, and puts it back
// before it closes its connections, where late refusals arrive: so ours goes
// in before SDL starts and stays until it has quit.
static int pass_over_refused_request(Display*, XErrorEvent*)
{
    return 0;
}

static void guard_x_requests()
{
    previous_error_handler = XSetErrorHandler(pass_over_refused_request);
}

static void release_x_requests()
{
    XSetErrorHandler(previous_error_handler);
}

// ---- Picture ----------------------------------------------------------------------------------

// A one-line CP866 reason from SDL's UTF-8 error text.
static void reason_from_sdl(char* reason, int size)
{
    const char* error = SDL_GetError();
    std::size_t length = std::strlen(error), at = 0;
    int n = 0;
    while (at < length && n < size - 1) {
        long c = utf8_next(error, length, &at);
        int b = c < 0x20 ? -1 : cp866_from_unicode(static_cast<char32_t>(c));
        reason[n++] = static_cast<char>(b < 0 ? ' ' : b);
    }
    reason[n] = 0;
    if (n == 0) std::snprintf(reason, size, "%s", "SDL");
}

// ---- The smooth step on this side ---------------------------------------------------------

// The smooth step mixes 8-bit channels: a surface of 32-bit pixels with them
// in place is drawn into directly; any other (8, 15, 16, 30 bits) through
// the band, which SDL's blit turns into its format.
static void map_colours(const SDL_PixelFormat* format)
{
    SDL_PixelFormat* xrgb = SDL_AllocFormat(SDL_PIXELFORMAT_XRGB8888);
    through_band = format->BytesPerPixel != 4 || format->Rmask != xrgb->Rmask || format->Gmask != xrgb->Gmask ||
                   format->Bmask != xrgb->Bmask;
    const SDL_PixelFormat* drawn = through_band ? xrgb : format;
    for (int c = 0; c < 16; c++)
        ega_pixels[c] = SDL_MapRGB(drawn, ega_palette[c][0], ega_palette[c][1], ega_palette[c][2]);
    SDL_FreeFormat(xrgb);
    surface_format = format->format;
}

// Picture columns [x0, x1) of rows [y0, y1) into the surface, where the picture lies in it.
static void draw_block(const uint8_t* page, SDL_Surface* screen, int x0, int x1, int y0, int y1)
{
    const picture_rect& picture = sampled_picture();
    if (!through_band) {
        SDL_LockSurface(screen);
        int pitch = screen->pitch / 4;
        uint32_t* corner = static_cast<uint32_t*>(screen->pixels) + pitch * picture.y + picture.x;
        smooth_sampled(page, ega_pixels, x0, x1, y0, y1, corner + pitch * y0 + x0, pitch);
        SDL_UnlockSurface(screen);
        return;
    }
    band.resize(static_cast<size_t>(x1 - x0) * band_rows);
    for (int y = y0; y < y1; y += band_rows) {
        int rows = y1 - y < band_rows ? y1 - y : band_rows;
        smooth_sampled(page, ega_pixels, x0, x1, y, y + rows, band.data(), x1 - x0);
        SDL_Surface* part = SDL_CreateRGBSurfaceWithFormatFrom(band.data(), x1 - x0, rows, 32, 4 * (x1 - x0),
                                                               SDL_PIXELFORMAT_XRGB8888);
        if (part == nullptr) return;
        SDL_Rect to = {picture.x + x0, picture.y + y, x1 - x0, rows};
        SDL_BlitSurface(part, nullptr, screen, &to);
        SDL_FreeSurface(part);
    }
}

// ---- A window SDL makes no surface for (8 and 30 bits): the picture by Xlib ------------------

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
static bool start_image_path()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) ||
        !visual_info(display, attributes.visual, &image_visual))
        return false;
    for (int c = 0; c < 16; c++) {
        XColor colour;
        colour.red = static_cast<unsigned short>(ega_palette[c][0] * 257);
        colour.green = static_cast<unsigned short>(ega_palette[c][1] * 257);
        colour.blue = static_cast<unsigned short>(ega_palette[c][2] * 257);
        colour.flags = DoRed | DoGreen | DoBlue;
        image_cells[c] = 0;
        if (image_visual.c_class == TrueColor || image_visual.c_class == DirectColor) continue;
        if (XAllocColor(display, attributes.colormap, &colour)) {
            image_cells[c] = colour.pixel;
        } else { // SDL's own map of the window, all its cells writable: the first sixteen take the colours
            colour.pixel = static_cast<unsigned long>(c);
            XStoreColor(display, attributes.colormap, &colour);
            image_cells[c] = colour.pixel;
        }
    }
    if (image_visual.c_class == DirectColor) store_linear_ramps(display, attributes.colormap, image_visual);
    image_display = display;
    image_window = info.info.x11.window;
    image_gc = XCreateGC(display, image_window, 0, nullptr);
    return true;
}

static void stop_image_path()
{
    if (image_display == nullptr) return;
    XFreeGC(image_display, image_gc);
    image_display = nullptr;
}

// Picture columns [x0, x1) of rows [y0, y1) put into the window a band at a time.
static void put_block(const uint8_t* page, int x0, int x1, int y0, int y1)
{
    const picture_rect& picture = sampled_picture();
    int w = x1 - x0;
    band.resize(static_cast<size_t>(w) * band_rows);
    for (int y = y0; y < y1; y += band_rows) {
        int rows = y1 - y < band_rows ? y1 - y : band_rows;
        smooth_sampled(page, ega_pixels, x0, x1, y, y + rows, band.data(), w);
        XImage* image = XCreateImage(image_display, image_visual.visual, image_visual.depth, ZPixmap, 0, nullptr, w,
                                     rows, 32, 0);
        if (image == nullptr) return;
        image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * rows));
        if (image->data == nullptr) {
            XDestroyImage(image);
            return;
        }
        for (int r = 0; r < rows; r++)
            for (int x = 0; x < w; x++) XPutPixel(image, x, r, visual_pixel(band[static_cast<size_t>(w) * r + x]));
        XPutImage(image_display, image_window, image_gc, image, 0, 0, picture.x + x0, picture.y + y, w, rows);
        XDestroyImage(image);
    }
}

static void present_by_image(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    if (image_display == nullptr && !start_image_path()) return;
    int w, h;
    SDL_GetWindowSize(window, &w, &h);
    if (prepare_samples(w, h)) whole = true;
    for (int c = 0; c < 16; c++)
        ega_pixels[c] = uint32_t(ega_palette[c][0]) << 16 | ega_palette[c][1] << 8 | ega_palette[c][2];
    surface_format = 0;                       // a surface that comes later maps its colours anew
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

// Without a server that scales: the picture made here into SDL's window
// surface, and only the changed rectangles of it sent.
static void present_by_surface(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (screen == nullptr) {
        present_by_image(page, rects, count, whole);
        return;
    }
    if (prepare_samples(screen->w, screen->h) || surface_format != screen->format->format) whole = true;
    if (surface_format != screen->format->format) map_colours(screen->format);
    const picture_rect& picture = sampled_picture();
    if (whole) {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        draw_block(page, screen, 0, picture.w, 0, picture.h);
        SDL_UpdateWindowSurface(window);
        window_pixels_sent += static_cast<unsigned long>(screen->w) * screen->h;
        return;
    }
    picture_rect reached[most_changed_rects];
    SDL_Rect window_rects[most_changed_rects];
    int n = reached_rects(rects, count, 0, reached);
    for (int k = 0; k < n; k++) {
        const picture_rect& r = reached[k];
        draw_block(page, screen, r.x, r.x + r.w, r.y, r.y + r.h);
        window_rects[k] = {picture.x + r.x, picture.y + r.y, r.w, r.h};
        window_pixels_sent += static_cast<unsigned long>(r.w) * r.h;
    }
    if (n > 0) SDL_UpdateWindowSurfaceRects(window, window_rects, n);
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
static void present_by_server(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    int w, h;
    SDL_GetWindowSize(window, &w, &h);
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
static bool start_server_scaling()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    int event_base, error_base;
    XWindowAttributes attributes;
    if (!XRenderQueryExtension(display, &event_base, &error_base) ||
        !XGetWindowAttributes(display, info.info.x11.window, &attributes))
        return false;
    XRenderPictFormat* window_format = XRenderFindVisualFormat(display, attributes.visual);
    page_format = XRenderFindStandardFormat(display, PictStandardRGB24);
    // A colour-mapped window would get the server's colour cube, not the 16
    // colours: it is drawn by Xlib instead.
    XVisualInfo visual;
    if (window_format == nullptr || window_format->type != PictTypeDirect || page_format == nullptr ||
        !has_pixmap_depth(display, 24) || !has_pixmap_depth(display, 1) ||
        !visual_info(display, attributes.visual, &visual))
        return false;
    if (visual.c_class == DirectColor) store_linear_ramps(display, attributes.colormap, visual);
    char* data = static_cast<char*>(std::malloc(screen_width / 8 * screen_height));
    if (data == nullptr) return false;
    page_image = XCreateImage(display, attributes.visual, 1, XYBitmap, 0, data, screen_width, screen_height, 8,
                              screen_width / 8);
    if (page_image == nullptr) {
        std::free(data);
        return false;
    }
    page_image->byte_order = LSBFirst;        // as mark_colour writes the bits
    page_image->bitmap_bit_order = LSBFirst;
    x_display = display;
    x_window = info.info.x11.window;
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
    if (x_display == nullptr) return;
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

// ---- Present ------------------------------------------------------------------------------------

// Shows the visual page: whole-pixel enlargement, then one smooth shrink to the
// 4:3 picture, black bars around it; only what changed unless whole.
static void draw_page(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    if (x_display != nullptr)
        present_by_server(page, rects, count, whole);
    else
        present_by_surface(page, rects, count, whole);
}

// The screen lost the picture (uncovered, resized, full screen on or off): all
// of it drawn again, taken as presented.
static void draw_whole()
{
    page_to_present p = take_page_to_present(SDL_GetTicks());
    draw_page(p.page, p.rects, p.count, true);
}

bool window_server_scales()
{
    return x_display != nullptr;
}

// ---- Events ------------------------------------------------------------------------------------

static int key_modifiers(uint16_t mod)
{
    int modifiers = 0;
    if (mod & KMOD_SHIFT) modifiers |= key_shift;
    if (mod & KMOD_CTRL) modifiers |= key_ctrl;
    if (mod & KMOD_LALT) modifiers |= key_alt;
    if (mod & (KMOD_RALT | KMOD_MODE)) modifiers |= key_alt_graph;
    return modifiers;
}

static void toggle_fullscreen()
{
    bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    draw_whole();
}

// A key press and the text the layout made of it, which SDL queues right after it.
static void take_key(const SDL_KeyboardEvent& key)
{
    int usage = key.keysym.scancode;
    int modifiers = key_modifiers(key.keysym.mod);
    if (toggles_full_screen(usage, modifiers)) {
        toggle_fullscreen();
        return;
    }
    SDL_Event next;
    const char* text = "";
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT &&
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
        text = next.text.text;
    window_take_key(usage, modifiers, text);
}

// Not a window close (those stay window events): the session is ending, or,
// under Wayland, the connection to the display broke, which SDL reports so.
static void end_on_quit()
{
    if (!claim_the_end()) wait_for_the_end();
    const char* driver = SDL_GetCurrentVideoDriver();
    bool wayland = driver != nullptr && std::strcmp(driver, "wayland") == 0;
    end_unsaved(wayland ? message_text(msg_display_lost) : termination_reason());
}

static void take_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        take_key(event.key);
        break;
    case SDL_TEXTINPUT:
        key_backlog_hold_text(event.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            window_take_click(event.button.x, event.button.y, event.button.clicks);
        if (event.button.button == SDL_BUTTON_MIDDLE) window_take_paste(true); // X11's primary selection
        break;
    case SDL_MOUSEWHEEL:
        window_take_wheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
        break;
    case SDL_WINDOWEVENT:
        // Closing the window asks, as Esc does, whether to end (a number half
        // typed in the edit box is kept first).
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) key_backlog_hold(key_close);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            draw_whole();
        break;
    case SDL_QUIT:
        end_on_quit();
    }
}

// ---- The box at the end ----------------------------------------------------------------------

// A display to open the window on is named: its failure is the one told.
static bool display_named()
{
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// The values are safe before the box: a display lost under it ends the run
// with its status, from whichever thread or forked helper meets the loss.
static int end_with_message_status(Display*)
{
    std::_Exit(message_status);
}

// A display that does not answer soon is given up: the end must not wait on it.
constexpr int message_patience_ms = 1000;

static void message_box(const char* text, int status)
{
    if (!display_named()) return;
    if (!x_display_answers(message_patience_ms)) return;
    message_status = status;
    XSetIOErrorHandler(end_with_message_status);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "vormix1", text, nullptr);
}

// X's bell at the keyboard's own volume; other video drivers have none to ring.
static void x_bell()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XBell(info.info.x11.display, 0);
    XFlush(info.info.x11.display);
}

// ---- The clipboard ---------------------------------------------------------------------------

static int clipboard_text_of(bool primary, char* text, int size)
{
    char* got = primary ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText();
    int n = copy_utf8(got != nullptr ? got : "", text, size);
    SDL_free(got);
    return n;
}

static void put_clipboard_text_of(const char* text)
{
    SDL_SetClipboardText(text);
}

// ---- The window -------------------------------------------------------------------------------

static void set_hints()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without either variable Wayland cannot be reached and its library only
    // complains on the terminal; try the others.
    if (std::getenv("WAYLAND_DISPLAY") == nullptr && std::getenv("XDG_RUNTIME_DIR") == nullptr)
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,KMSDRM", SDL_HINT_DEFAULT);
}

// A start that fails while a display is named is tried again a few times:
// an X server under heavy load may turn a new client away for a moment.
// SDL_Quit clears the hints, so each attempt sets them again.
static bool start_sdl()
{
    bool named = display_named();
    for (int attempt = 1;; attempt++) {
        set_hints();
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        if (attempt == start_attempts || !named) return false;
        SDL_Quit();
        terminal_sleep(100 << (attempt - 1));
    }
}

// While editing: the ending signals go to the host's taker, a crash to its
// rescue, a broken X connection to lose_display.
static void guard_editing()
{
    start_guarding_edits();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::strcmp(driver, "x11") == 0) previous_io_handler = XSetIOErrorHandler(lose_display);
}

// SDL converts the title through the C library's locale, which the program
// leaves at "C": a Cyrillic name would reach X as bytes of no character set,
// or not at all. The title's UTF-8 goes to both names directly.
static void name_x_window()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const char* title = window_title();
    int length = static_cast<int>(std::strlen(title));
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"})
        XChangeProperty(display, info.info.x11.window, XInternAtom(display, name, False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), length);
    XFlush(display);
}

// A display that takes the connection and never answers is given this long
// before the start gives up; Ctrl+C ends the wait at once (nothing is blocked yet).
constexpr int display_patience_ms = 8000;

static int16_t open_window(const display_request&, char* reason, int size)
{
    if (!x_display_answers(display_patience_ms)) {
        std::snprintf(reason, size, "%s", message_text(msg_display_not_answering));
        return window_unavailable;
    }
    block_ending_signals(); // before SDL starts any thread of its own
    guard_x_requests();
    if (!start_sdl()) {
        reason_from_sdl(reason, size);
        release_x_requests();
        restore_signal_mask();
        return window_unavailable;
    }
    // SDL falls back to drivers that show nothing; with those there is no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        SDL_Quit();
        release_x_requests();
        restore_signal_mask();
        std::snprintf(reason, size, "%s", message_text(msg_no_display_for_window));
        return window_unavailable;
    }
    // Guarded before the window shows, so nothing can find it unguarded.
    guard_editing();
    SDL_Rect desktop = {0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &desktop);
    int w, h;
    initial_window_size(desktop.w, desktop.h, &w, &h);
    window = SDL_CreateWindow(window_title(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        reason_from_sdl(reason, size);
        stop_guarding_edits();
        SDL_Quit();
        if (std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(previous_io_handler);
        release_x_requests();
        restore_signal_mask();
        return window_unavailable;
    }
    surface_format = 0;
    name_x_window();
    start_server_scaling();
    SDL_StartTextInput();
    return 0;
}

// From here until the run ends the ending signals wait, so the save and its
// messages are never cut short.
static void close_window()
{
    stop_guarding_edits();
    bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    SDL_StopTextInput();
    stop_server_scaling();
    stop_image_path();
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
    if (x11) XSetIOErrorHandler(previous_io_handler);
    release_x_requests();
    window_closed();
}

static int display_refresh_rate()
{
    SDL_DisplayMode mode;
    return SDL_GetWindowDisplayMode(window, &mode) == 0 ? mode.refresh_rate : 0;
}

static uint32_t sdl_ticks()
{
    return SDL_GetTicks();
}

// Blocks in SDL's event wait, using no processor time.
static void wait_for_event()
{
    SDL_Event event;
    if (SDL_WaitEvent(&event)) take_event(event);
}

static bool take_one_event()
{
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return false;
    take_event(event);
    return true;
}

const display_calls window_display = {
    .open = open_window,
    .was_there = display_named,
    .close = close_window,
    .milliseconds = sdl_ticks,
    .wait_event = wait_for_event,
    .take_event = take_one_event,
    .draw = draw_page,
    .refresh_rate = display_refresh_rate,
    .most_keys_per_event = SDL_TEXTINPUTEVENT_TEXT_SIZE, // a text event's characters
    .clipboard_text = clipboard_text_of,
    .put_clipboard_text = put_clipboard_text_of,
    .show_message = message_box,
    .bell = x_bell,
};
