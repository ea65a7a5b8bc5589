// The window back end: the shown page in a resizable SDL2 window with the keys
// typed into it, and the terminal as the text console before and after graphics;
// also how the run ends when the session, the display or a crash stops it.
// The only file of the program that includes SDL or X11.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/signals.h"
#include "machine/backend.h"
#include "machine/cp866.h"
#include "machine/graphics.h"
#include "machine/key_translation.h"
#include "machine/keys.h"
#include "machine/window_geometry.h"

// Every signal whose default action ends the process and that a session or a
// user sends to end a run; the crashes are apart.
constexpr int ending_signal_numbers[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr int crash_signal_numbers[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int crash_signal_count = sizeof crash_signal_numbers / sizeof crash_signal_numbers[0];
constexpr int backlog_size = 64;              // keys the window holds beyond the BIOS buffer
constexpr int most_keys_per_event = SDL_TEXTINPUTEVENT_TEXT_SIZE; // a text event's characters
constexpr int start_attempts = 4;             // SDL_Init tries before the window counts as unavailable
const char* const lost_display_reason = "соединение с дисплеем потеряно"_cp866;

// Who ends the run once the window is open: the normal close (the save comes
// next) or a rescue (a signal, the display lost, a crash); the first to claim wins.
enum window_phase { phase_editing, phase_closing, phase_ending };

static SDL_Window* window;                    // open while graphics is on
static SDL_Surface* prescaled;                // the page enlarged by whole pixels
static uint32_t surface_format;               // pixel format prescaled was made for
static uint32_t ega_pixels[16];               // the 16 colours in that format
static unsigned long presented_changes;       // page_change_count() at the last present
static bool presented_once;                   // anything presented since the window opened
static uint32_t last_present_ticks;           // SDL_GetTicks() of the last present
static uint32_t frame_ms;                     // one refresh of the display
static std::atomic<int> phase;                // a window_phase while the window is open
static sigset_t previous_mask;                // the signal mask before the window opened
static pthread_t signal_taker;                // takes the ending signals while the window is open
static bool signal_taker_running;             // signal_taker was started and not yet joined
static struct sigaction previous_crash_actions[crash_signal_count]; // before the window opened
static XIOErrorHandler previous_io_handler;   // X's handler of a lost connection before ours
static uint16_t backlog[backlog_size];        // keys typed while the BIOS buffer was full, oldest first
static int backlog_head;                      // index of the oldest
static int backlog_count;                     // keys in it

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

// All of the console goes out with write(2), unbuffered: a rescue in a
// signal handler may print, and a closed output only fails the write.
static void write_out(const char* bytes, int length)
{
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<int>(written);
    }
}

// CP866 to UTF-8 a piece at a time; BEL and line ends go through as they are.
void backend_console_write(const char* text, int length)
{
    char utf8[3 * 64];
    int n = 0;
    for (int k = 0; k < length; k++) {
        n += utf8_from_cp866(static_cast<unsigned char>(text[k]), utf8 + n);
        if (n > static_cast<int>(sizeof utf8) - 3) {
            write_out(utf8, n);
            n = 0;
        }
    }
    write_out(utf8, n);
}

// A file name comes from the command line in the terminal's own encoding.
void backend_console_write_bytes(const char* bytes, int length)
{
    write_out(bytes, length);
}

void backend_sleep(int milliseconds)
{
    if (milliseconds <= 0) return;
    timespec wait = {milliseconds / 1000, milliseconds % 1000 * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

// ---- Ending the run -------------------------------------------------------------------------

// A thread that is not the one ending the run waits here for the end.
[[noreturn]] static void wait_for_the_end()
{
    for (;;) pause();
}

static bool claim_the_end()
{
    int expected = phase_editing;
    return phase.compare_exchange_strong(expected, phase_ending);
}

// The ending signals stay blocked in every thread, SDL's own included, from
// before SDL starts; one thread of ours takes them with sigwait and does the
// rescue itself. It never waits on the display, so a stalled link cannot hold
// it up, and no handler runs in the middle of SDL or malloc.
static sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : ending_signal_numbers) sigaddset(&set, signal_number);
    return set;
}

static void block_signals()
{
    sigset_t set = ending_signals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_mask);
}

// The first signal ends the run; those behind it are swallowed. Once the
// window has begun to close for the save the taker ends, and signals stay
// pending, unseen, until the save has ended the run.
static void* take_signals(void*)
{
    sigset_t set = ending_signals();
    for (;;) {
        int signal_number = 0;
        if (sigwait(&set, &signal_number) != 0) continue;
        if (claim_the_end()) end_unsaved(sigdescr_np(signal_number));
        if (phase == phase_closing) return nullptr;
    }
}

static void start_taking_signals()
{
    signal_taker_running = pthread_create(&signal_taker, nullptr, take_signals, nullptr) == 0;
}

// The taker is woken with a signal of its own and ends; the signals stay
// blocked until the run ends.
static void stop_taking_signals()
{
    if (!signal_taker_running) return;
    pthread_kill(signal_taker, SIGHUP);
    pthread_join(signal_taker, nullptr);
    signal_taker_running = false;
}

// A crash while editing: the values are rescued, then the handler is the
// default one again and the signal strikes once more (a fault strikes again
// by itself when the handler returns).
static void rescue_on_crash(int signal_number)
{
    int saved_errno = errno;
    if (claim_the_end()) rescue_after_crash(sigdescr_np(signal_number));
    errno = saved_errno;
    raise(signal_number);
}

static void catch_crashes()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = rescue_on_crash;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (int k = 0; k < crash_signal_count; k++)
        sigaction(crash_signal_numbers[k], &action, &previous_crash_actions[k]);
}

static void release_crashes()
{
    for (int k = 0; k < crash_signal_count; k++)
        sigaction(crash_signal_numbers[k], &previous_crash_actions[k], nullptr);
}

// X calls this when the connection to the display breaks (the server ended,
// the link dropped), and ends the process if it returns; so it never returns.
// Nothing of the window can be closed without that connection.
static int lose_display(Display*)
{
    if (phase.exchange(phase_ending) == phase_ending) wait_for_the_end();
    end_unsaved(lost_display_reason);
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

// Every key goes through the backlog to the BIOS buffer, so the order stays
// as typed; an event is taken in only while the backlog has room for all the
// keys it can bring, and the rest wait in the window system's queue.
static void hold_key(uint16_t key)
{
    if (backlog_count == backlog_size) return; // cannot happen: see backlog_has_room
    backlog[(backlog_head + backlog_count) % backlog_size] = key;
    backlog_count++;
}

static bool backlog_has_room()
{
    return backlog_size - backlog_count >= most_keys_per_event;
}

static void pass_keys_on()
{
    while (backlog_count > 0 && key_buffer_put(backlog[backlog_head])) {
        backlog_head = (backlog_head + 1) % backlog_size;
        backlog_count--;
    }
}

// Characters typed without a key of their own (an input method, a compose key)
// arrive with scan code 0, as Alt and the keypad's digits gave them.
static void take_text(const char* text)
{
    std::size_t length = std::strlen(text), at = 0;
    while (at < length) {
        long c = utf8_next(text, length, &at);
        int b = c < 0 ? -1 : cp866_from_unicode(static_cast<char32_t>(c));
        if (b > 0) hold_key(static_cast<uint16_t>(b));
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
        hold_key(code);
    else if (!(modifiers & (key_ctrl | key_alt)))
        take_text(text);                      // a key the PC lacked that still types
}

// Not a window close (those stay window events): the session is ending, or,
// under Wayland, the connection to the display broke, which SDL reports so.
static void end_on_quit()
{
    if (!claim_the_end()) wait_for_the_end();
    const char* driver = SDL_GetCurrentVideoDriver();
    bool wayland = driver != nullptr && std::strcmp(driver, "wayland") == 0;
    end_unsaved(wayland ? lost_display_reason : sigdescr_np(SIGTERM));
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
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) hold_key(0x011B);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            present();
        break;
    case SDL_QUIT:
        end_on_quit();
    }
}

// ---- Back end ----------------------------------------------------------------------------------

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
    bool display_named = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    for (int attempt = 1;; attempt++) {
        set_hints();
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        if (attempt == start_attempts || !display_named) return false;
        SDL_Quit();
        backend_sleep(100 << (attempt - 1));
    }
}

// While editing: the ending signals go to the taker, a crash to its rescue,
// a broken X connection to lose_display.
static void guard_editing()
{
    phase = phase_editing;
    backlog_head = backlog_count = 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::strcmp(driver, "x11") == 0) previous_io_handler = XSetIOErrorHandler(lose_display);
    catch_crashes();
    start_taking_signals();
}

static void end_guard()
{
    stop_taking_signals();
    release_crashes();
}

int16_t backend_open(char* reason, int size)
{
    block_signals(); // before SDL starts any thread of its own
    if (!start_sdl()) {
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
    // Guarded before the window shows, so nothing can find it unguarded.
    guard_editing();
    SDL_Rect desktop = {0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &desktop);
    int w, h;
    initial_window_size(desktop.w, desktop.h, &w, &h);
    window = SDL_CreateWindow("vormix1", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        reason_from_sdl(reason, size);
        phase = phase_closing;
        end_guard();
        SDL_Quit();
        if (std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(previous_io_handler);
        pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
        return window_unavailable;
    }
    SDL_DisplayMode mode;
    int refresh = SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    frame_ms = 1000 / refresh;
    presented_once = false;
    SDL_StartTextInput();
    return 0;
}

// From here until the run ends the ending signals wait, so the save and its
// messages are never cut short.
void backend_close()
{
    int expected = phase_editing;
    if (!phase.compare_exchange_strong(expected, phase_closing)) wait_for_the_end();
    end_guard();
    bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    SDL_StopTextInput();
    SDL_FreeSurface(prescaled);
    prescaled = nullptr;
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
    if (x11) XSetIOErrorHandler(previous_io_handler);
}

// Blocks in SDL's event wait, using no processor time, until a key is buffered.
void backend_wait_for_key()
{
    if (page_changed()) present();
    pass_keys_on();
    while (key_buffer_count() == 0) {
        SDL_Event event;
        if (SDL_WaitEvent(&event)) take_event(event);
        pass_keys_on();
    }
}

// Takes in what has come so far, as far as the backlog has room; while keys
// are queued the picture keeps up with the drawing, but at most once per
// refresh of the display.
void backend_pump()
{
    pass_keys_on();
    SDL_Event event;
    while (backlog_has_room() && SDL_PollEvent(&event)) {
        take_event(event);
        pass_keys_on();
    }
    if (key_buffer_count() > 0 && page_changed() && SDL_GetTicks() - last_present_ticks >= frame_ms) present();
}
