// The terminal as the display's back end, where no window opens or it is asked
// for: the page shown as sixel or kitty images where the terminal shows them,
// else as the text screen; keys read from the terminal's bytes; the terminal
// given back on every ending.
#include "machine/terminal/terminal_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/signals.h"
#include "host/terminal.h"
#include "machine/backend.h"
#include "machine/charsets.h"
#include "machine/cp866.h"
#include "machine/events.h"
#include "machine/graphics.h"
#include "machine/keys.h"
#include "machine/terminal/terminal_keys.h"
#include "machine/terminal/terminal_picture.h"
#include "machine/terminal/terminal_query.h"
#include "machine/terminal/text_output.h"
#include "machine/terminal/text_screen.h"
#include "machine/messages.h"

constexpr int answer_wait_milliseconds = 2000; // for the device attributes, over a slow link too

enum rendition { rendition_text, rendition_sixel, rendition_kitty };

// The alternate screen without a cursor, pasted text marked, the mouse's
// presses, drags and wheel reported as SGR; given back with any sixel or APC
// in flight ended first (a rescue may cut one short), pixel reports off too.
static const char enter_screen[] = "\033[?1049h\033[?25l\033[?2004h\033[?1000h\033[?1002h\033[?1006h\033[2J";
static const char leave_screen[] =
    "\033\\\033[0m\033[?1016l\033[?1006l\033[?1002l\033[?1000l\033[?2004l\033[?25h\033[2J\033[?1049l";
// With kitty images the image deleted too, after what was in flight has
// ended, before the screen it is on is left: on every ending and on Ctrl+Z
// it would stay on the terminal.
static const char kitty_delete[] = "\033_Ga=d,d=A,q=2\033\\";

static int shown_as;                          // a rendition
static terminal_charset charset;              // the terminal's character set
static int columns, rows;                     // the terminal's size in cells
static int cell_w, cell_h;                    // a cell in pixels, 0 when not known
static picture_place place;                   // where the picture stands
static int most_w, most_h;                    // the largest sixel image the terminal takes, 0: not told
static bool pixel_mouse;                      // the terminal can report the mouse in pixels
static bool pixel_reports;                    // it does so now (only over a picture)
static bool too_small;                        // the text screen does not fit: the notice is shown
static text_colours colours;                  // what the terminal shows of the sixteen
static bool picture_possible;                 // the terminal shows images, the text was not asked for
static char no_picture[160];                  // why the text stands where a picture could, CP866; "": none
static bool refused;                          // the last open found a terminal that cannot show the screen
static bool text_asked;                       // the text screen asked for, never a picture
static char pending[4096];                    // bytes read that are no key yet
static int pending_length;                    // bytes in pending

// The size in cells from the system (tmux answers the question for it in the
// other order), else from the answer; the pixels from the answers where given.
static void size_up(const terminal_answers& a)
{
    int width_px = 0, height_px = 0;
    if (!terminal_size(&columns, &rows, &width_px, &height_px)) {
        columns = a.columns > 0 ? a.columns : 80;
        rows = a.rows > 0 ? a.rows : 24;
    }
    if (a.width_px > 0 && a.height_px > 0) width_px = a.width_px, height_px = a.height_px;
    cell_w = a.cell_w > 0 ? a.cell_w : width_px > 0 ? width_px / columns : 0;
    cell_h = a.cell_h > 0 ? a.cell_h : height_px > 0 ? height_px / rows : 0;
}

static bool fit_picture()
{
    return place_picture(columns, rows, cell_w, cell_h, most_w, most_h, &place);
}

// Why a picture does not fit: the page's size against the largest image the
// terminal takes where that is smaller, else against its window's pixels.
static void tell_no_picture()
{
    bool limited = most_w > 0 && most_h > 0 && (most_w < screen_width || most_h < screen_height);
    int w = limited ? most_w : columns * cell_w, h = limited ? most_h : rows * cell_h;
    std::snprintf(no_picture, sizeof no_picture, message_text(msg_no_picture), screen_width, screen_height, w, h);
}

static int choose_rendition(const terminal_answers& a)
{
    no_picture[0] = 0;
    picture_possible = (a.kitty || a.sixel) && !text_asked;
    if (!picture_possible) return rendition_text;
    most_w = a.kitty ? 0 : a.graphics_w;
    most_h = a.kitty ? 0 : a.graphics_h;
    if (!fit_picture()) {
        tell_no_picture();
        return rendition_text;
    }
    return a.kitty ? rendition_kitty : rendition_sixel;
}

// What the terminal shows of the colours: NO_COLOR (set and not empty) and
// the VT100's kin none, the Linux console its eight with bold.
static text_colours colours_of_terminal(const char* term)
{
    const char* no_color = std::getenv("NO_COLOR");
    if (no_color != nullptr && no_color[0] != 0) return colours_none;
    if (std::strncmp(term, "vt1", 3) == 0 || std::strncmp(term, "vt2", 3) == 0) return colours_none;
    return std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0 ? colours_linux
                                                                                 : colours_sixteen;
}

// A terminal that cannot place the cursor (TERM unset, empty or dumb).
static bool dumb_terminal(const char* term)
{
    return term[0] == 0 || std::strcmp(term, "dumb") == 0;
}

// The round trip: every question in one write, the answers until the device
// attributes; keys typed meanwhile are kept.
static void ask_the_terminal(terminal_answers* a)
{
    std::memset(a, 0, sizeof *a);
    const char* questions =
        terminal_questions(terminal_multiplexed(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY")));
    terminal_write(questions, static_cast<int>(std::strlen(questions)));
    char bytes[1024];
    int length = 0;
    for (int waited = 0; !a->complete && waited < answer_wait_milliseconds; waited += 50) {
        int n = terminal_read(bytes + length, static_cast<int>(sizeof bytes) - length, 50);
        if (n < 0) break;
        length += n;
        char keys[sizeof bytes];
        int key_length;
        int used = take_answers(bytes, length, a, keys, &key_length);
        if (pending_length + key_length <= static_cast<int>(sizeof pending)) {
            std::memcpy(pending + pending_length, keys, key_length);
            pending_length += key_length;
        }
        std::memmove(bytes, bytes + used, length - used);
        length -= used;
    }
    if (pending_length + length <= static_cast<int>(sizeof pending)) { // an answer cut off: keys after all
        std::memcpy(pending + pending_length, bytes, length);
        pending_length += length;
    }
}

// The screen cleared for a picture; the text screen's first update clears it
// itself. The mouse in pixels over a picture, where the terminal can.
static void start_showing()
{
    too_small = false;
    text_output_reset(columns, rows, colours);
    if (shown_as != rendition_text) terminal_write("\033[0m\033[2J", 8);
    bool pixels = pixel_mouse && shown_as != rendition_text;
    if (pixels != pixel_reports) terminal_write(pixels ? "\033[?1016h" : "\033[?1016l", 8);
    pixel_reports = pixels;
}

static int16_t open_terminal(const display_request& request, char* reason, int size)
{
    refused = false;
    text_asked = request.text_screen;
    if (!terminal_is_interactive()) {
        std::snprintf(reason, size, "%s", message_text(msg_no_terminal));
        return window_unavailable;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr) term = "";
    if (dumb_terminal(term)) {
        refused = true;
        std::snprintf(reason, size, "%s", message_text(msg_dumb_terminal));
        return window_unavailable;
    }
    colours = colours_of_terminal(term);
    block_ending_signals();
    if (!terminal_take(leave_screen)) {
        restore_signal_mask();
        std::snprintf(reason, size, "%s", message_text(msg_no_terminal));
        return window_unavailable;
    }
    key_backlog_reset();
    terminal_keys_reset();
    start_guarding_edits();
    // Written once the signals are taken: a terminal that does not read holds it.
    terminal_write(enter_screen, static_cast<int>(std::strlen(enter_screen)));
    charset = terminal_text_charset();
    pending_length = 0;
    terminal_answers answers;
    ask_the_terminal(&answers);
    size_up(answers);
    pixel_mouse = answers.pixel_mouse;
    pixel_reports = false;
    shown_as = choose_rendition(answers);
    if (shown_as == rendition_kitty) {
        static char leave_kitty[sizeof leave_screen + sizeof kitty_delete];
        std::snprintf(leave_kitty, sizeof leave_kitty, "\033\\%s%s", kitty_delete, leave_screen + 2);
        terminal_change_leave(leave_kitty);
    }
    start_showing();
    return 0;
}

// After a failed open: a terminal was there but cannot show the screen (TERM=dumb).
static bool terminal_refused()
{
    return refused;
}

// From here until the run ends the ending signals wait, so the save and its
// messages are never cut short.
static void close_terminal()
{
    stop_guarding_edits();
    terminal_give_back();
    if (no_picture[0] != 0) {
        char line[sizeof no_picture * 3 + 2];
        int n = 0;
        for (int k = 0; no_picture[k] != 0; k++) n += charset_bytes(charset, static_cast<uint8_t>(no_picture[k]), line + n);
        line[n++] = '\r';
        line[n++] = '\n';
        terminal_write(line, n);
    }
}

static uint32_t monotonic_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000L + t.tv_nsec / 1000000);
}

static void draw_text(const uint8_t* page)
{
    if (!text_output_fits(columns, rows)) {
        static char notice[512];
        if (!too_small) terminal_write(notice, text_output_too_small(columns, rows, charset, notice));
        too_small = true;
        return;
    }
    static text_cell cells[text_rows * text_columns];
    static char out[text_output_room];
    read_text_screen(page, cells, text_output_rows(rows));
    terminal_write(out, text_output_update(cells, charset, out));
}

static void draw_picture(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    const page_rect all = {0, 0, screen_width, screen_height};
    if (whole) {
        rects = &all;
        count = 1;
    }
    for (int i = 0; i < count; i++) {
        std::string image = shown_as == rendition_kitty ? kitty_of_rect(page, place, rects[i])
                                                        : sixel_of_rect(page, place, rects[i]);
        terminal_write(image.data(), static_cast<int>(image.size()));
    }
}

static void draw_page(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    if (shown_as == rendition_text) draw_text(page);
    else draw_picture(page, rects, count, whole);
}

// The screen lost the picture (resized, given back): all of it sent again,
// taken as presented.
static void draw_whole()
{
    page_to_present p = take_page_to_present(monotonic_ms());
    draw_page(p.page, p.rects, p.count, true);
}

// A new size: the rendition is chosen again for it and the screen sent whole.
static void take_resize()
{
    terminal_answers none;
    std::memset(&none, 0, sizeof none);
    size_up(none);
    if (shown_as != rendition_text && !fit_picture()) {
        shown_as = rendition_text;
        tell_no_picture();
    }
    start_showing();
}

// A mouse report as the window's event, on the page as it is shown now.
static void take_mouse(const terminal_mouse& report)
{
    mouse_place where;
    std::memset(&where, 0, sizeof where);
    where.picture = shown_as != rendition_text;
    where.pixels = pixel_reports;
    where.place = place;
    text_output_origin(&where.origin_column, &where.origin_row);
    if (!where.picture && !too_small) {
        static text_cell cells[text_rows * text_columns];
        read_text_screen(reinterpret_cast<const uint8_t*>(video_page(shown_page())), cells, text_output_rows(rows));
        where.row_count = text_row_lines(where.row_lines);
    }
    window_event event;
    if (terminal_mouse_event(report, where, monotonic_ms(), &event)) window_event_put(event);
}

// The keys among pending[0..upto) into the backlog, as far as it has room,
// up to a mouse report, whose event then waits in its place after them;
// at_end: nothing more came within the wait, so a lone Esc is Esc. The bytes
// used.
static int take_keys_of(int upto, bool at_end)
{
    uint16_t keys[256];
    int count;
    int room = 0;
    while (room < 256 && key_backlog_has_room(room + 1)) room++;
    terminal_mouse report;
    bool moused;
    int used = terminal_keys(pending, upto, charset, at_end, keys, room, &count, &report, &moused);
    for (int k = 0; k < count; k++) key_backlog_hold(keys[k]);
    if (moused) take_mouse(report);
    std::memmove(pending, pending + used, pending_length - used);
    pending_length -= used;
    return used;
}

// Ctrl+Z, as vim and mc take it: the terminal given back and the job stopped;
// on fg the screen taken again and sent whole; an ending signal meanwhile
// ends the run from the taker's thread. The mouse modes are off meanwhile,
// pixels too.
static void suspend()
{
    if (!terminal_suspend(enter_screen)) wait_for_the_end(); // a read now would stop the run again
    pixel_reports = false;
    start_showing();
    draw_whole();
}

constexpr char suspend_byte = 0x1A;           // Ctrl+Z

// The keys among the pending bytes, those before a typed Ctrl+Z first and the
// stop then; a pasted one is the paste's key.
static void take_keys(bool at_end)
{
    if (window_event_waits()) return;
    const void* z = std::memchr(pending, suspend_byte, pending_length);
    int upto = z != nullptr ? static_cast<int>(static_cast<const char*>(z) - pending) : pending_length;
    int used = take_keys_of(upto, z != nullptr || at_end);
    if (z != nullptr && used == upto && !window_event_waits()) {
        if (terminal_keys_pasting()) {
            take_keys_of(pending_length, at_end);
        } else {
            std::memmove(pending, pending + 1, --pending_length);
            key_backlog_pass_on();
            suspend();
        }
    }
    key_backlog_pass_on();
}

// At a screen too small to be seen only Esc and letters reach the editor:
// enough to answer the exit box, never enough to change a value.
static void take_unseen_keys(bool at_end)
{
    uint16_t keys[256];
    int count;
    terminal_mouse report;
    bool moused;
    int used = terminal_keys(pending, pending_length, charset, at_end, keys, 256, &count, &report, &moused);
    std::memmove(pending, pending + used, pending_length - used);
    pending_length -= used;
    for (int k = 0; k < count; k++) {
        unsigned char c = key_character(keys[k]);
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c < 0xB0) || (c >= 0xE0 && c < 0xF2);
        if ((keys[k] == key_esc || letter) && key_backlog_has_room(1)) key_backlog_hold(keys[k]);
    }
    key_backlog_pass_on();
}

// One read: what came within timeout_ms joins the pending bytes. A terminal
// that has gone ends the run as a lost display does.
static bool read_more(int timeout_ms)
{
    int room = static_cast<int>(sizeof pending) - pending_length;
    if (room == 0) return false;
    int n = terminal_read(pending + pending_length, room, timeout_ms);
    if (n < 0) {
        end_if_saved();
        if (!claim_the_end()) wait_for_the_end();
        end_unsaved(message_text(msg_terminal_closed));
    }
    pending_length += n;
    return n > 0;
}

// Sleeps in the terminal's poll, using no processor time, until bytes come;
// bytes that may begin a sequence wait a little for the rest.
static void read_keys()
{
    if (terminal_resized()) {
        take_resize();
        draw_whole();
    }
    bool more = read_more(pending_length > 0 ? escape_wait_milliseconds : -1);
    if (too_small) take_unseen_keys(!more);
    else take_keys(!more);
}

static bool take_keys_waiting()
{
    bool more = read_more(0);
    if (too_small) take_unseen_keys(false);
    else take_keys(false);
    return more;
}

static int refresh_unknown()
{
    return 0;                                 // not told: the presents keep 60 a second at most
}

// No clipboard of ours: the terminal's own paste comes as bracketed keys.
static int no_clipboard(bool, char* text, int size)
{
    return copy_utf8("", text, size);
}

static void nowhere_to_put(const char*)
{
}

// The console's text stays on the terminal itself: no box.
static void text_stays(const char*, int)
{
}

static void write_bel()
{
    terminal_write("\a", 1);
}

const display_calls terminal_display = {
    .open = open_terminal,
    .was_there = terminal_refused,
    .close = close_terminal,
    .milliseconds = monotonic_ms,
    .wait_event = read_keys,
    .take_event = take_keys_waiting,
    .draw = draw_page,
    .refresh_rate = refresh_unknown,
    // The pump stops taking with fewer places free in the backlog, as for a
    // window's text event; a read brings only as many keys as there is room.
    .most_keys_per_event = 32,
    .clipboard_text = no_clipboard,
    .put_clipboard_text = nowhere_to_put,
    .show_message = text_stays,
    .bell = write_bel,
};
