// The page's back end: the picture in the page's canvas (#screen), pixel for
// pixel, and its keys, clicks and wheel through emscripten's html5.h, queued
// as they come and taken in by the display's waits, which give the browser
// its turn (Asyncify) until something is queued.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <emscripten.h>
#include <emscripten/html5.h>

#include "host/terminal.h"
#include "machine/backend.h"
#include "machine/charsets.h"
#include "machine/console.h"
#include "machine/keys.h"
#include "machine/graphics.h"
#include "machine/key_translation.h"
#include "machine/web/key_codes.h"
#include "machine/web/canvas_pixels.h"
#include "machine/web/web_display.h"
#include "machine/window/window.h"

enum page_event_kind { page_key, page_click, page_wheel, page_resized };

struct page_event {
    page_event_kind kind;
    int usage, modifiers;                     // a key's
    char text[8];                             // a key's one character, UTF-8; "" none
    int x, y, clicks;                         // a click's, in the canvas's own pixels
    int steps;                                // the wheel's notches, away from the user positive
};

constexpr int queue_size = 256;               // events the page holds while the program is busy
static page_event queue[queue_size];          // a ring: from queue_first, queue_count of them
static int queue_first;                       // the oldest queued
static int queue_count;                       // how many are queued
static std::vector<uint32_t> block;           // picture pixels on their way into the canvas, RGBA
static uint32_t canvas_pixels[16];            // the EGA colours as the canvas's RGBA pixels
static bool alt_left_held;                    // AltLeft is down: Alt
static bool alt_right_held;                   // AltRight is down: AltGr where the layout has one
static double last_click_ms;                  // when the left button was last pressed
static int last_click_x, last_click_y;        // and where

static const char* const canvas = "#screen";

// ---- What the page sends -----------------------------------------------------------------

// The browser's handlers only queue: the program takes the events in when it
// next looks, as a window's events wait in its queue. A full queue drops the
// newest, as a full BIOS buffer dropped a key.
static bool queued(const page_event& event)
{
    if (queue_count == queue_size) return true;
    queue[(queue_first + queue_count++) % queue_size] = event;
    EM_ASM({
        document.querySelector(UTF8ToString($0)).dataset.waiting = '0';
        Module.lastEventMs = performance.now();
        if (Module.wakeDisplay) Module.wakeDisplay();
    }, canvas);
    return true;
}

// Which Alt is down the event does not tell, the keys' own presses do; an Alt
// let go while the page had no focus (Alt+Tab) is up as soon as the event
// says no Alt. AltGr, which Windows sends as Ctrl with the right Alt, is no Ctrl.
static int modifiers_of(const EmscriptenKeyboardEvent* key)
{
    if (!key->altKey) alt_left_held = alt_right_held = false;
    bool alt_graph = key->altKey && alt_right_held && !alt_left_held;
    int alt = !key->altKey ? 0 : alt_graph ? key_alt_graph : key_alt;
    return (key->shiftKey ? key_shift : 0) | (key->ctrlKey && !alt_graph ? key_ctrl : 0) | alt;
}

// Every key is the program's (Tab, F1, Backspace would move the page), but
// the browser's own Ctrl+Shift and Alt+Tab cannot be taken anyway.
static EM_BOOL key_went_down(int, const EmscriptenKeyboardEvent* key, void*)
{
    int modifiers = modifiers_of(key);
    if (std::strcmp(key->code, "AltLeft") == 0) alt_left_held = true;
    if (std::strcmp(key->code, "AltRight") == 0) alt_right_held = true;
    page_event event = {page_key, usage_of_code(key->code), modifiers, {}, 0, 0, 0, 0};
    text_of_key(key->key, event.text, sizeof event.text);
    return event.usage == 0 ? false : queued(event);
}

static EM_BOOL key_went_up(int, const EmscriptenKeyboardEvent* key, void*)
{
    if (std::strcmp(key->code, "AltLeft") == 0) alt_left_held = false;
    if (std::strcmp(key->code, "AltRight") == 0) alt_right_held = false;
    return true;
}

// A second press near the first within half a second is a double click, as
// the desktops count them.
static EM_BOOL button_went_down(int, const EmscriptenMouseEvent* mouse, void*)
{
    if (mouse->button != 0) return false;
    double now = emscripten_get_now();
    bool second = now - last_click_ms < 500 && std::abs(mouse->targetX - last_click_x) <= 4 &&
                  std::abs(mouse->targetY - last_click_y) <= 4;
    last_click_ms = second ? 0 : now;
    last_click_x = mouse->targetX;
    last_click_y = mouse->targetY;
    double scale = emscripten_get_device_pixel_ratio();
    return queued({page_click, 0, 0, {}, static_cast<int>(mouse->targetX * scale),
                   static_cast<int>(mouse->targetY * scale), second ? 2 : 1, 0});
}

// A notch is one event of the wheel, however far the browser scrolls with it.
static EM_BOOL wheel_turned(int, const EmscriptenWheelEvent* wheel, void*)
{
    if (wheel->deltaY == 0) return true;
    return queued({page_wheel, 0, 0, {}, 0, 0, 0, wheel->deltaY < 0 ? 1 : -1});
}

// The page's size changed (page.js sizes the canvas to the window): the
// picture is drawn anew for it.
static EM_BOOL window_resized(int, const EmscriptenUiEvent*, void*)
{
    return queued({page_resized, 0, 0, {}, 0, 0, 0, 0});
}

static void listen(bool on)
{
    const char* keys = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(keys, nullptr, false, on ? key_went_down : nullptr);
    emscripten_set_keyup_callback(keys, nullptr, false, on ? key_went_up : nullptr);
    emscripten_set_mousedown_callback(canvas, nullptr, false, on ? button_went_down : nullptr);
    emscripten_set_wheel_callback(canvas, nullptr, false, on ? wheel_turned : nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, on ? window_resized : nullptr);
}

// ---- Taking the events in ------------------------------------------------------------------

static uint32_t web_milliseconds();
static void web_draw(const uint8_t* page, const page_rect* rects, int count, bool whole);

static bool web_take_event()
{
    if (queue_count == 0) return false;
    page_event event = queue[queue_first];
    queue_first = (queue_first + 1) % queue_size;
    queue_count--;
    if (event.kind == page_key) {
        window_take_key(event.usage, event.modifiers, event.text);
    } else if (event.kind == page_click) {
        window_take_click(event.x, event.y, event.clicks);
    } else if (event.kind == page_wheel) {
        window_take_wheel(event.steps);
    } else {
        page_to_present p = take_page_to_present(web_milliseconds());
        web_draw(p.page, p.rects, p.count, true);
    }
    return true;
}

// The program's turn ends here until the page queues an event: the browser
// runs meanwhile, the handlers above among its work. The canvas tells that
// the program waits with nothing queued (data-waiting 1, 0 from the next
// event on), so a page's reader knows the picture is the one it waits over,
// and how long the last event took to be answered (data-answer-ms).
EM_ASYNC_JS(void, wait_for_page, (const char* selector), {
    const canvas = document.querySelector(UTF8ToString(selector));
    if (Module.lastEventMs) canvas.dataset.answerMs = (performance.now() - Module.lastEventMs).toFixed(2);
    canvas.dataset.waiting = '1';
    await new Promise(resolve => { Module.wakeDisplay = () => { Module.wakeDisplay = null; resolve(); }; });
});

static void web_wait_event()
{
    if (queue_count == 0) wait_for_page(canvas);
    web_take_event();
}

// ---- The picture -------------------------------------------------------------------------
// As the window draws it: the page at 4:3 in the middle of the canvas, each
// pixel repeated a whole number of times and then smoothed to the size
// (machine/window/picture_scale.h), black bars beside it. The canvas has a
// pixel for each of the screen's (its CSS size times the device's pixel ratio).

// The canvas's own size made the screen's pixels of its place on the page;
// true when it changed, which clears it.
static bool canvas_fits(int* w, int* h)
{
    double css_w, css_h;
    emscripten_get_element_css_size(canvas, &css_w, &css_h);
    double scale = emscripten_get_device_pixel_ratio();
    *w = static_cast<int>(css_w * scale + 0.5);
    *h = static_cast<int>(css_h * scale + 0.5);
    int width, height;
    emscripten_get_canvas_element_size(canvas, &width, &height);
    if (width == *w && height == *h) return false;
    emscripten_set_canvas_element_size(canvas, *w, *h);
    return true;
}

// A block of the picture smoothed into the canvas.
static void put_block(const uint8_t* page, const picture_rect& part)
{
    const picture_rect& picture = sampled_picture();
    block.resize(static_cast<size_t>(part.w) * part.h);
    smooth_sampled(page, canvas_pixels, part.x, part.x + part.w, part.y, part.y + part.h, block.data(), part.w);
    EM_ASM({
        const pixels = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, $1, $2 * $3 * 4), $2, $3);
        document.querySelector(UTF8ToString($0)).getContext('2d').putImageData(pixels, $4, $5);
    }, canvas, block.data(), part.w, part.h, picture.x + part.x, picture.y + part.y);
    window_pixels_sent += static_cast<unsigned long>(part.w) * part.h;
}

// All of it on black where the canvas or the picture's place is new, else
// the picture's blocks the changed rectangles reach.
static void web_draw(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    int w, h;
    bool resized = canvas_fits(&w, &h);
    bool all = prepare_samples(w, h) || resized || whole;
    picture_rect blocks[most_changed_rects] = {{0, 0, sampled_picture().w, sampled_picture().h}};
    int n = all ? 1 : reached_rects(rects, count, 0, blocks);
    if (all)
        EM_ASM({
            const context = document.querySelector(UTF8ToString($0)).getContext('2d');
            context.fillStyle = '#000';
            context.fillRect(0, 0, $1, $2);
        }, canvas, w, h);
    for (int k = 0; k < n; k++) put_block(page, blocks[k]);
    EM_ASM({
        const canvas = document.querySelector(UTF8ToString($0));
        canvas.dataset.frames = (Number(canvas.dataset.frames || 0) + 1).toString();
        if (!canvas.dataset.firstFrameMs) canvas.dataset.firstFrameMs = performance.now().toFixed(0);
    }, canvas);
}

static int16_t web_open(const display_request&, char*, int)
{
    queue_first = queue_count = 0;
    alt_left_held = alt_right_held = false;
    EM_ASM({ document.title = UTF8ToString($0); }, window_title());
    canvas_rgba(canvas_pixels);
    listen(true);
    return 0;
}

static bool web_was_there()
{
    return true; // a page always has its canvas: its own reason is the one told
}

static void web_close()
{
    listen(false);
    window_closed();
}

static uint32_t web_milliseconds()
{
    return static_cast<uint32_t>(emscripten_get_now());
}

static int web_refresh_rate()
{
    return 0; // the browser paints at its own pace; the display's default
}

// A box that waits for the user: the browser's own.
static void web_show_message(const char* text, int)
{
    EM_ASM({ alert(UTF8ToString($0)); }, text);
}

static void web_bell()
{
}

// The browser's clipboard, where the user lets the page read it; else what
// the page itself copied last. No primary selection: a browser has none.
EM_ASYNC_JS(int, read_clipboard, (char* text, int size), {
    let got = Module.pageClipboard || "";
    try {
        got = await navigator.clipboard.readText();
    } catch (refused) {
    }
    return stringToUTF8(got, text, size);
});

static int web_clipboard_text(bool primary, char* text, int size)
{
    if (!primary) return read_clipboard(text, size);
    if (size > 0) text[0] = 0;
    return 0;
}

// Kept for the page's own pastes too, where the browser refuses to write it.
static void web_put_clipboard_text(const char* text)
{
    EM_ASM({
        Module.pageClipboard = UTF8ToString($0);
        if (navigator.clipboard) navigator.clipboard.writeText(Module.pageClipboard).catch(refused => {});
    }, text);
}

const display_calls web_display = {
    .open = web_open,
    .was_there = web_was_there,
    .close = web_close,
    .milliseconds = web_milliseconds,
    .wait_event = web_wait_event,
    .take_event = web_take_event,
    .draw = web_draw,
    .refresh_rate = web_refresh_rate,
    .most_keys_per_event = 1,
    .clipboard_text = web_clipboard_text,
    .put_clipboard_text = web_put_clipboard_text,
    .show_message = web_show_message,
    .bell = web_bell,
};

// ---- The console ---------------------------------------------------------------------------
// The text mode on the page's console area below the canvas (host/web/terminal.cpp):
// the CP866 text in UTF-8, no keyboard of its own, and the run's end the
// program's, which the page is told of with its status.

static void console_learn_charset()
{
}

static uint16_t console_key()
{
    return char_esc; // as at the end of a script's input: nobody types in text mode here
}

static void console_write(const char* text, int length)
{
    char utf8[3 * 64];
    for (int at = 0; at < length; at += 64) {
        int piece = length - at < 64 ? length - at : 64;
        int bytes = text_from_cp866(text + at, piece, charset_utf8, utf8);
        if (console_scripted()) terminal_write_error(utf8, bytes);
        else terminal_write(utf8, bytes);
    }
}

static void console_write_bytes(const char* bytes, int length)
{
    terminal_write(bytes, length);
}

static void console_sleep(int milliseconds)
{
    terminal_sleep(milliseconds);
}

// The page keeps what was written below the canvas: no text for a box.
static const char* end_of_run(int status)
{
    emscripten_force_exit(status);
    return nullptr;
}

const console_calls web_console = {console_learn_charset, console_key, console_write, console_write_bytes,
                                   console_sleep, end_of_run};
