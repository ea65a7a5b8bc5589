// The SDL2 window, one of the display's back ends: the shown page drawn into a resizable
// window, the keys typed into it, and the display's part in ending a run: a lost
// connection or the session's quit (the signals are host/posix/signals.cpp's).
// The only file of the program that includes SDL.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
#include "machine/window/x_picture.h"
#include "machine/messages.h"

constexpr int band_rows = 32;                 // picture rows made at a time for a surface of another format
constexpr int start_attempts = 4;             // SDL_Init tries before the window counts as unavailable

static SDL_Window* window;                    // open while graphics is on
static uint32_t surface_format;               // pixel format of the window surface drawn into
static uint32_t ega_pixels[16];               // the 16 colours in that format, or as XRGB8888 for the band
static bool through_band;                     // the surface is not XRGB8888: drawn by blits from the band
static std::vector<uint32_t> band;            // band_rows rows of a block of the picture, XRGB8888
static XIOErrorHandler previous_io_handler;   // X's handler of a lost connection before ours
static XErrorHandler previous_error_handler;  // X's handler of a refused request before ours
static int message_status;                    // the run's status while its box is shown

// ---- Ending the run -------------------------------------------------------------------------

// SDL keeps whatever handler of refused requests it finds at its start as
// the one to fall back on, and puts it back before it closes its
// connections, where late refusals arrive: so ours goes in before SDL starts
// and stays until it has quit.
static void guard_x_requests()
{
    previous_error_handler = XSetErrorHandler(x_pass_over_refused_request);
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

// SDL's X window, and what X says of it: its visual and colour map.
static bool sdl_x_window(Display** display, Window* x_window, XWindowAttributes* attributes)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *x_window = info.info.x11.window;
    return XGetWindowAttributes(*display, *x_window, attributes);
}

static void present_by_image(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    Display* display;
    Window x_window;
    XWindowAttributes attributes;
    if (!x_picture_started() && (!sdl_x_window(&display, &x_window, &attributes) ||
                                 !x_picture_start_image(display, x_window, attributes.visual, attributes.colormap)))
        return;
    surface_format = 0;                       // a surface that comes later maps its colours anew
    int w, h;
    SDL_GetWindowSize(window, &w, &h);
    x_picture_draw(page, rects, count, whole, w, h);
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

// ---- Present ------------------------------------------------------------------------------------

// Shows the visual page: whole-pixel enlargement, then one smooth shrink to the
// 4:3 picture, black bars around it; only what changed unless whole.
static void draw_page(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    int w, h;
    SDL_GetWindowSize(window, &w, &h);
    if (x_picture_server_scales())
        x_picture_draw(page, rects, count, whole, w, h);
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
    return x_picture_server_scales();
}

// The server scales when the window is an X11 one and the server has Render.
static void start_server_scaling()
{
    Display* display;
    Window x_window;
    XWindowAttributes attributes;
    if (sdl_x_window(&display, &x_window, &attributes))
        x_picture_start_server(display, x_window, attributes.visual, attributes.colormap);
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
// rescue, a broken X connection to x_lose_display.
static void guard_editing()
{
    start_guarding_edits();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::strcmp(driver, "x11") == 0) previous_io_handler = XSetIOErrorHandler(x_lose_display);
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
    x_picture_stop();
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
