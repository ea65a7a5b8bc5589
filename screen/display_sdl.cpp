// The window back end: the shown page in a resizable SDL2 window with the keys
// typed into it, and the terminal as the text console before and after graphics.
// The only file of the program that includes SDL.
#include <SDL.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "data/cp866.h"
#include "screen/display.h"
#include "screen/display_backend.h"
#include "screen/keyboard.h"
#include "screen/page_png.h"
#include "screen/window_geometry.h"

constexpr int16_t window_unavailable = -2;    // initgraph's status when no window opens
constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP};

static SDL_Window* window;                    // open while graphics is on
static SDL_Surface* prescaled;                // the page enlarged by whole pixels
static uint32_t surface_format;               // pixel format prescaled was made for
static uint32_t ega_pixels[16];               // the 16 colours in that format
static unsigned long presented_changes;       // page_change_count() at the last present
static bool presented_once;                   // anything presented since the window opened
static uint32_t last_present_ticks;           // SDL_GetTicks() of the last present
static uint32_t frame_ms;                     // one refresh of the display
static uint32_t wake_event;                   // event type a signal handler pushes
static std::atomic<int> caught_signal;         // the signal that asks the program to end
static sigset_t previous_mask;                // the signal mask before the window opened
static pthread_t signal_taker;                // takes the three signals while the window is open
static bool signal_taker_running;             // signal_taker was started and not yet joined
static std::atomic<bool> signals_released;    // the window is closing: signal_taker ends quietly

// ---- Console -------------------------------------------------------------------------------

// One key from the terminal without echo. Nothing to wait for when standard input
// is not a terminal or has ended: that counts as Esc, so a run without a person
// at the keyboard never hangs. Ctrl+C is a key here like any other.
uint16_t backend_console_key()
{
    if (!isatty(STDIN_FILENO)) return 0x1B;
    termios before;
    if (tcgetattr(STDIN_FILENO, &before) != 0) return 0x1B;
    termios raw = before;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char bytes[9];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &before); // the rest of a multi-byte key goes too
    if (n <= 0) return 0x1B;
    bytes[n] = 0;
    int character = text_character(bytes);
    return character <= 0 ? 0x1B : static_cast<uint16_t>(character);
}

// CP866 to UTF-8 a piece at a time; BEL and line ends go through as they are.
void backend_console_write(const char* text, int length)
{
    char utf8[3 * 64];
    int n = 0;
    for (int k = 0; k < length; k++) {
        n += utf8_from_cp866(static_cast<unsigned char>(text[k]), utf8 + n);
        if (n > static_cast<int>(sizeof utf8) - 3) {
            std::fwrite(utf8, 1, n, stdout);
            n = 0;
        }
    }
    std::fwrite(utf8, 1, n, stdout);
    std::fflush(stdout);
}

// A file name comes from the command line in the terminal's own encoding.
void backend_console_write_bytes(const char* bytes, int length)
{
    std::fwrite(bytes, 1, length, stdout);
    std::fflush(stdout);
}

void backend_sleep(int milliseconds)
{
    if (milliseconds <= 0) return;
    timespec wait = {milliseconds / 1000, milliseconds % 1000 * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

// ---- Signals ---------------------------------------------------------------------------------

// The three signals stay blocked in every thread, SDL's own included, from
// before SDL starts; one thread of ours takes them with sigwait. So no handler
// ever runs in the middle of SDL or malloc, and the wake-up is an ordinary
// SDL_PushEvent from another thread, which SDL allows.
static sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : caught_signals) sigaddset(&set, signal_number);
    return set;
}

static void block_signals()
{
    sigset_t set = ending_signals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_mask);
}

// Keeps taking signals until the window closes, so a second one while the
// values are being rescued is swallowed rather than ending the run midway.
static void* take_signals(void*)
{
    sigset_t set = ending_signals();
    for (;;) {
        int signal_number = 0;
        if (sigwait(&set, &signal_number) != 0) continue;
        if (signals_released) return nullptr;
        if (caught_signal != 0) continue;
        caught_signal = signal_number;
        SDL_Event wake;
        std::memset(&wake, 0, sizeof wake);
        wake.type = wake_event;
        SDL_PushEvent(&wake);
    }
}

static void start_taking_signals()
{
    signals_released = false;
    signal_taker_running = pthread_create(&signal_taker, nullptr, take_signals, nullptr) == 0;
}

// The taker is woken with a signal of its own and told to end without a word;
// then the mask is as it was.
static void release_signals()
{
    if (signal_taker_running) {
        signals_released = true;
        pthread_kill(signal_taker, SIGHUP);
        pthread_join(signal_taker, nullptr);
        signal_taker_running = false;
    }
    // A signal that came while the window closed would otherwise strike the
    // moment the mask is lifted, in the middle of the save or the rescue.
    sigset_t set = ending_signals();
    timespec none = {0, 0};
    while (sigtimedwait(&set, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

static void end_if_signalled()
{
    if (caught_signal != 0) end_on_signal(caught_signal);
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

// The surface the page is enlarged into, whole pixels only, in the window's format.
static bool prepare_prescaled(const SDL_Surface* screen, int factor_x, int factor_y)
{
    int w = 640 * factor_x, h = 350 * factor_y;
    if (prescaled != nullptr && prescaled->w == w && prescaled->h == h && surface_format == screen->format->format)
        return true;
    SDL_FreeSurface(prescaled);
    prescaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, screen->format->format);
    if (prescaled == nullptr) return false;
    surface_format = screen->format->format;
    for (int c = 0; c < 16; c++)
        ega_pixels[c] = SDL_MapRGB(prescaled->format, ega_palette[c][0], ega_palette[c][1], ega_palette[c][2]);
    return true;
}

static void enlarge_page(const video_cell* page, int factor_x, int factor_y)
{
    SDL_LockSurface(prescaled);
    for (int y = 0; y < screen_height; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(prescaled->pixels) + prescaled->pitch * y * factor_y);
        for (int x = 0; x < screen_width; x++) {
            uint32_t pixel = ega_pixels[page[cells_per_line * y + x / 8][x % 8] & 15];
            for (int i = 0; i < factor_x; i++) row[x * factor_x + i] = pixel;
        }
        for (int copy = 1; copy < factor_y; copy++)
            std::memcpy(static_cast<uint8_t*>(prescaled->pixels) + prescaled->pitch * (y * factor_y + copy), row, 4 * prescaled->w);
    }
    SDL_UnlockSurface(prescaled);
}

// Shows the visual page: whole-pixel enlargement, then one smooth shrink to the
// 4:3 picture, black bars around it.
static void present()
{
    // The page is taken first: handing it out counts as a change, which this
    // present already shows.
    const video_cell* page = video_page(shown_page());
    presented_changes = page_change_count();
    presented_once = true;
    last_present_ticks = SDL_GetTicks();
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (screen == nullptr) return;
    picture_rect picture = letterbox(screen->w, screen->h);
    int factor_x, factor_y;
    prescale_factors(picture, &factor_x, &factor_y);
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    if (screen->format->BytesPerPixel == 4 && prepare_prescaled(screen, factor_x, factor_y)) {
        enlarge_page(page, factor_x, factor_y);
        SDL_Rect target = {picture.x, picture.y, picture.w, picture.h};
        if (prescaled->w == picture.w && prescaled->h == picture.h)
            SDL_BlitSurface(prescaled, nullptr, screen, &target);
        else if (SDL_SoftStretchLinear(prescaled, nullptr, screen, &target) != 0)
            SDL_BlitScaled(prescaled, nullptr, screen, &target);
    }
    SDL_UpdateWindowSurface(window);
}

static bool page_changed()
{
    return !presented_once || page_change_count() != presented_changes;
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
    present();
}

// Characters typed without a key of their own (an input method, a compose key)
// arrive with scan code 0, as Alt and the keypad's digits gave them.
static void take_text(const char* text)
{
    std::size_t length = std::strlen(text), at = 0;
    while (at < length) {
        long c = utf8_next(text, length, &at);
        int b = c < 0 ? -1 : cp866_from_unicode(static_cast<char32_t>(c));
        if (b > 0) key_buffer_put(static_cast<uint16_t>(b));
    }
}

// A key press and the text the layout made of it, which SDL queues right after it.
static void take_key(const SDL_KeyboardEvent& key)
{
    int usage = key.keysym.scancode;
    int modifiers = key_modifiers(key.keysym.mod);
    bool enter = usage == SDL_SCANCODE_RETURN || usage == SDL_SCANCODE_KP_ENTER;
    if (enter && (modifiers & key_alt) && !(modifiers & key_ctrl)) {
        toggle_fullscreen();
        return;
    }
    SDL_Event next;
    const char* text = "";
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT &&
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
        text = next.text.text;
    uint16_t code = bios_key_code(usage, modifiers, text);
    if (code != 0)
        key_buffer_put(code);
    else if (!(modifiers & (key_ctrl | key_alt)))
        take_text(text);                      // a key the PC lacked that still types
}

static void take_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        take_key(event.key);
        break;
    case SDL_TEXTINPUT:
        take_text(event.text.text);
        break;
    case SDL_WINDOWEVENT:
        // Closing the window asks, as Esc does, whether to end.
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) key_buffer_put(0x011B);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            present();
        break;
    case SDL_QUIT:
        // Not a window close (those stay window events): the session is ending.
        if (caught_signal == 0) caught_signal = SIGTERM;
        break;
    }
}

// ---- Back end ----------------------------------------------------------------------------------

int16_t backend_open(char* reason, int size)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without either variable Wayland cannot be reached and its library only
    // complains on the terminal; try the others.
    if (std::getenv("WAYLAND_DISPLAY") == nullptr && std::getenv("XDG_RUNTIME_DIR") == nullptr)
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,KMSDRM", SDL_HINT_DEFAULT);
    block_signals(); // before SDL starts any thread of its own
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        reason_from_sdl(reason, size);
        pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
        return window_unavailable;
    }
    // SDL falls back to drivers that show nothing; with those there is no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        SDL_Quit();
        pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
        std::snprintf(reason, size, "%s", "нет дисплея для окна"_cp866);
        return window_unavailable;
    }
    // Signals are taken before the window shows, so none can find it unguarded.
    wake_event = SDL_RegisterEvents(1);
    caught_signal = 0;
    start_taking_signals();
    SDL_Rect desktop = {0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &desktop);
    int w, h;
    initial_window_size(desktop.w, desktop.h, &w, &h);
    window = SDL_CreateWindow("vormix1", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        reason_from_sdl(reason, size);
        release_signals();
        SDL_Quit();
        return window_unavailable;
    }
    SDL_DisplayMode mode;
    int refresh = SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    frame_ms = 1000 / refresh;
    presented_once = false;
    SDL_StartTextInput();
    return 0;
}

void backend_close()
{
    release_signals();
    SDL_StopTextInput();
    SDL_FreeSurface(prescaled);
    prescaled = nullptr;
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
}

// Blocks in SDL's event wait, using no processor time, until a key is buffered.
void backend_wait_for_key()
{
    if (page_changed()) present();
    while (key_buffer_count() == 0) {
        SDL_Event event;
        if (SDL_WaitEvent(&event)) take_event(event);
        end_if_signalled();
    }
}

// Takes in every event so far; while keys are queued the picture keeps up with
// the drawing, but at most once per refresh of the display.
void backend_pump()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) take_event(event);
    end_if_signalled();
    if (key_buffer_count() > 0 && page_changed() && SDL_GetTicks() - last_present_ticks >= frame_ms) present();
}
