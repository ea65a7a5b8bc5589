// The window on an X server by Xlib alone: the shown page drawn into a
// resizable window, its keys, mouse, clipboard and close button, the box at
// the end of a run on the same connection, and a lost connection's end. Its
// start asks the display little, so it opens quickly over a slow remote link.
#include "machine/window/window_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/signals.h"
#include "host/terminal.h"
#include "machine/backend.h"
#include "machine/cp866.h"
#include "machine/events.h"
#include "machine/graphics.h"
#include "machine/key_translation.h"
#include "machine/key_usages.h"
#include "machine/keys.h"
#include "machine/messages.h"
#include "machine/window/window.h"
#include "machine/window/x11_keys.h"
#include "machine/window/x_display_probe.h"
#include "machine/window/x_picture.h"

constexpr int start_attempts = 4;             // connections tried before the window counts as unavailable
constexpr int display_patience_ms = 8000;     // for a display that takes the connection and never answers
constexpr int message_patience_ms = 1000;     // for the box's display to show that it answers
constexpr int selection_patience_ms = 1000;   // for the owner of the clipboard to hand its text over
constexpr int double_click_ms = 500;          // a second press within this is a double click
constexpr int double_click_reach = 32;        // pixels it may be off the first

// The atoms the window names, asked for in one request.
enum atom_name {
    wm_protocols, wm_delete_window, net_wm_ping, net_wm_name, utf8_string, net_wm_pid, net_wm_window_type,
    net_wm_window_type_normal, net_wm_window_type_dialog, net_wm_state, net_wm_state_fullscreen, net_workarea,
    clipboard, targets, text_atom, selection_property, atom_count
};
static const char* const atom_names[atom_count] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PING", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN", "_NET_WORKAREA", "CLIPBOARD", "TARGETS", "TEXT", "VORMIX1_SELECTION",
};

static Display* display;                      // from the window's start to the end of the run
static Display* abandoned;                    // a connection found broken at a later start, left as it is
static Atom atoms[atom_count];                // atom_names on it
static std::recursive_timed_mutex in_use;     // held by the thread using the connection: the box's may be another
static Window window;                         // the page's, 0 while none is open
static Visual* visual;                        // the screen's own, of the window and the box
static int depth;                             // of that visual
static Colormap colormap;                     // the window's
static bool own_colormap;                     // made for the window (a DirectColor visual), freed with it
static int width, height;                     // of the window's drawable area
static bool left_alt_down, right_alt_down;    // which Alt is held, which X's state does not tell
static Time last_click_time;                  // of the left button's last press
static int last_click_x, last_click_y;        // where it was
static int click_count;                       // presses that make one click: 2 a double click
static std::string clipboard_owned;           // UTF-8 the window holds as the clipboard, while it owns it
static bool owns_clipboard;                   // X says it owns the clipboard
static XErrorHandler previous_error_handler;  // X's handler of a refused request before ours
static int message_status;                    // the run's status while its box is shown

using connection_guard = std::lock_guard<std::recursive_timed_mutex>;

// ---- The connection -------------------------------------------------------------------------

static uint32_t now_ms()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Waits until the connection has something to read or ms pass (-1: for ever).
static void wait_readable(int ms)
{
    pollfd wanted = {ConnectionNumber(display), POLLIN, 0};
    poll(&wanted, 1, ms);
}

// The connection kept from an earlier window serves the next while it is
// alive and to the display named; one found broken is left alone, as any
// request on it would end the run as a lost display.
static void drop_stale_connection()
{
    if (display == nullptr) return;
    pollfd ended = {ConnectionNumber(display), POLLRDHUP, 0}; // the server's end closed, whatever it sent before
    bool alive = poll(&ended, 1, 0) == 0;
    const char* named = std::getenv("DISPLAY");
    if (alive && named != nullptr && std::strcmp(DisplayString(display), named) == 0) return;
    if (alive) {
        XCloseDisplay(display);
    } else {
        close(ConnectionNumber(display));
        abandoned = display;
    }
    display = nullptr;
}

// Connects, tried again a few times: a server under heavy load may turn a
// new client away for a moment. The atoms in one round trip.
static bool connect_display()
{
    if (display != nullptr) return true;      // kept from an earlier window
    for (int attempt = 1; display == nullptr; attempt++) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr && attempt == start_attempts) return false;
        if (display == nullptr) terminal_sleep(100 << (attempt - 1));
    }
    XInternAtoms(display, const_cast<char**>(atom_names), atom_count, False, atoms);
    visual = DefaultVisual(display, DefaultScreen(display));
    depth = DefaultDepth(display, DefaultScreen(display));
    return true;
}

static void set_utf8_property(Window w, Atom property, const char* text)
{
    XChangeProperty(display, w, property, atoms[utf8_string], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

static void set_atom_property(Window w, Atom property, const Atom* values, int count)
{
    XChangeProperty(display, w, property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(values),
                    count);
}

// A top-level window's names (UTF-8, whatever the C library's locale), its
// kind, the close button's message and the window manager's ping, the
// process it belongs to and the class a desktop file is matched by.
static void describe_window(Window w, const char* title, atom_name kind)
{
    set_utf8_property(w, atoms[net_wm_name], title);
    set_utf8_property(w, XA_WM_NAME, title);
    set_atom_property(w, atoms[net_wm_window_type], &atoms[kind], 1);
    Atom protocols[2] = {atoms[wm_delete_window], atoms[net_wm_ping]};
    XSetWMProtocols(display, w, protocols, 2);
    long pid = static_cast<long>(getpid());
    XChangeProperty(display, w, atoms[net_wm_pid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    XChangeProperty(display, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
    XClassHint class_hint = {const_cast<char*>("vormix1"), const_cast<char*>("vormix1")};
    XSetClassHint(display, w, &class_hint);
    XWMHints hints = {};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display, w, &hints);
}

// A property of w as the type and format (8 or 32 bits an item) asked, its
// first longs 32-bit units, deleted once read when remove: the data (to be
// given back by XFree) and its count of items; null when it is not so.
static unsigned char* property_of(Window w, Atom property, Atom type, int format, long longs, bool remove,
                                  unsigned long* count)
{
    Atom got_type;
    int got_format;
    unsigned long after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, property, 0, longs, remove ? True : False, AnyPropertyType, &got_type,
                           &got_format, count, &after, &data) == Success && got_type == type && got_format == format)
        return data;
    if (data != nullptr) XFree(data);
    return nullptr;
}

// The desktop's usable area (the window manager's work area), or the screen.
static void usable_area(int* w, int* h)
{
    *w = DisplayWidth(display, DefaultScreen(display));
    *h = DisplayHeight(display, DefaultScreen(display));
    unsigned long count = 0;
    unsigned char* data = property_of(DefaultRootWindow(display), atoms[net_workarea], XA_CARDINAL, 32, 4, false, &count);
    if (data == nullptr) return;
    const long* area = reinterpret_cast<const long*>(data);
    if (count >= 4 && area[2] > 0 && area[3] > 0) *w = static_cast<int>(area[2]), *h = static_cast<int>(area[3]);
    XFree(data);
}

// ---- The window -----------------------------------------------------------------------------

// Centred on the screen at the first size, in the screen's visual; a
// DirectColor one looks its channels up in a map of the window's own.
static void create_window()
{
    int desktop_w, desktop_h;
    usable_area(&desktop_w, &desktop_h);
    initial_window_size(desktop_w, desktop_h, &width, &height);
    int x = (DisplayWidth(display, DefaultScreen(display)) - width) / 2;
    int y = (DisplayHeight(display, DefaultScreen(display)) - height) / 2;
    own_colormap = visual->c_class == DirectColor;
    colormap = own_colormap ? XCreateColormap(display, DefaultRootWindow(display), visual, AllocAll)
                            : DefaultColormap(display, DefaultScreen(display));
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.border_pixel = 0;
    attributes.colormap = colormap;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ExposureMask | StructureNotifyMask |
                            FocusChangeMask;
    window = XCreateWindow(display, DefaultRootWindow(display), x < 0 ? 0 : x, y < 0 ? 0 : y, width, height, 0,
                           depth, InputOutput, visual, CWBackPixel | CWBorderPixel | CWColormap | CWEventMask,
                           &attributes);
    describe_window(window, window_title(), net_wm_window_type_normal);
    XSizeHints size = {};
    size.flags = PPosition | PSize;
    size.x = x;
    size.y = y;
    size.width = width;
    size.height = height;
    XSetWMNormalHints(display, window, &size);
}

static bool x_display_named()
{
    return std::getenv("DISPLAY") != nullptr;
}

// While editing: the ending signals go to the host's taker, a crash to its
// rescue, a broken connection to x_lose_display. The ending signals are
// blocked first, as for any window, so that only the host's thread takes them.
static int16_t open_window(const display_request&, char* reason, int size)
{
    drop_stale_connection();
    if (display == nullptr && !x_display_answers(display_patience_ms)) {
        std::snprintf(reason, size, "%s", message_text(msg_display_not_answering));
        return window_unavailable;
    }
    block_ending_signals();
    previous_error_handler = XSetErrorHandler(x_pass_over_refused_request);
    connection_guard guard(in_use);
    if (!connect_display()) {
        std::snprintf(reason, size, "%s", message_text(msg_no_display_for_window));
        XSetErrorHandler(previous_error_handler);
        restore_signal_mask();
        return window_unavailable;
    }
    start_guarding_edits();
    XSetIOErrorHandler(x_lose_display);
    create_window();
    if (!x_picture_start_server(display, window, visual, colormap))
        x_picture_start_image(display, window, visual, colormap);
    left_alt_down = right_alt_down = false;
    click_count = 0;
    XMapWindow(display, window);
    XFlush(display);
    return 0;
}

// From here until the run ends the ending signals wait, so the save and its
// messages are never cut short. The connection stays for the box at the end.
static void close_window()
{
    stop_guarding_edits();
    connection_guard guard(in_use);
    x_picture_stop();
    XDestroyWindow(display, window);
    if (own_colormap) XFreeColormap(display, colormap);
    window = 0;
    owns_clipboard = false;
    clipboard_owned.clear();
    XFlush(display);
    window_closed();
}

// The refresh rate would take RandR's round trips at the start: the loop's 60 Hz stands.
static int refresh_rate()
{
    return 0;
}

static uint32_t milliseconds()
{
    return now_ms();
}

// ---- Present ------------------------------------------------------------------------------------

// Drawn before the window shows too: the server keeps the page the picture
// is made from, and the first Expose draws all of it.
static void draw_page(const uint8_t* page, const page_rect* rects, int count, bool whole)
{
    connection_guard guard(in_use);
    x_picture_draw(page, rects, count, whole, width, height);
}

// The whole page at once (an exposure, full screen), taken as presented.
static void draw_whole()
{
    page_to_present p = take_page_to_present(now_ms());
    draw_page(p.page, p.rects, p.count, true);
}

// ---- Keys ------------------------------------------------------------------------------------

static int key_modifiers(unsigned state)
{
    int modifiers = 0;
    if (state & ShiftMask) modifiers |= key_shift;
    if (state & ControlMask) modifiers |= key_ctrl;
    // X's state says an Alt is held, not which: the left one unless only the right one was pressed.
    if (left_alt_down || ((state & Mod1Mask) && !right_alt_down)) modifiers |= key_alt;
    if (right_alt_down || (state & Mod5Mask)) modifiers |= key_alt_graph;
    return modifiers;
}

static void toggle_full_screen()
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms[net_wm_state];
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;              // toggle
    event.xclient.data.l[1] = static_cast<long>(atoms[net_wm_state_fullscreen]);
    event.xclient.data.l[3] = 1;              // asked by the application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
    draw_whole();
}

// The layout's text of a press: none where X makes a control character of
// it (Enter, Tab, Ctrl with a letter), as no text is typed by those.
static void key_text(XKeyEvent& key, char* text)
{
    char latin[8];
    KeySym keysym = NoSymbol;
    int n = XLookupString(&key, latin, sizeof latin, &keysym, nullptr);
    bool control = n > 0 && (static_cast<unsigned char>(latin[0]) < 0x20 || latin[0] == 0x7F);
    text[0] = 0;
    if (!control) x11_keysym_text(keysym, text);
}

static void take_key(XKeyEvent& key, bool pressed)
{
    int usage = x11_key_usage(key.keycode);
    if (usage == usage_left_alt) left_alt_down = pressed;
    if (usage == usage_right_alt) right_alt_down = pressed;
    if (!pressed) return;
    int modifiers = key_modifiers(key.state);
    if (toggles_full_screen(usage, modifiers)) {
        toggle_full_screen();
        return;
    }
    char text[8];
    key_text(key, text);
    window_take_key(usage, modifiers, text);
}

// ---- The mouse -----------------------------------------------------------------------------------

// The left button's presses near each other in place and time count up, as a
// double click; the middle one pastes the primary selection; 4 and 5 are the
// wheel's notches, away from the user and toward.
static void take_button(const XButtonEvent& button)
{
    if (button.button == Button1) {
        bool again = click_count > 0 && button.time - last_click_time < static_cast<Time>(double_click_ms) &&
                     std::abs(button.x - last_click_x) <= double_click_reach &&
                     std::abs(button.y - last_click_y) <= double_click_reach;
        click_count = again ? click_count + 1 : 1;
        last_click_time = button.time;
        last_click_x = button.x;
        last_click_y = button.y;
        window_take_click(button.x, button.y, click_count);
    }
    if (button.button == Button2) window_take_paste(true);
    if (button.button == Button4) window_take_wheel(1);
    if (button.button == Button5) window_take_wheel(-1);
}

// ---- The clipboard ---------------------------------------------------------------------------

// Another client asks for the clipboard the window owns: its text as
// UTF-8, or the list of forms it comes in; anything else is refused.
static void answer_selection(const XSelectionRequestEvent& request)
{
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    Atom property = request.property != None ? request.property : request.target; // as an old client asks
    if (owns_clipboard && request.selection == atoms[clipboard]) {
        if (request.target == atoms[targets]) {
            Atom forms[3] = {atoms[targets], atoms[utf8_string], atoms[text_atom]};
            set_atom_property(request.requestor, property, forms, 3);
            reply.xselection.property = property;
        } else if (request.target == atoms[utf8_string] || request.target == atoms[text_atom]) {
            set_utf8_property(request.requestor, property, clipboard_owned.c_str());
            reply.xselection.property = property;
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

// Waits for the owner's answer, answering the window's own requests meanwhile;
// false when none came in time (an owner that never answers).
static bool selection_answered(XEvent* event)
{
    uint32_t deadline = now_ms() + selection_patience_ms;
    for (;;) {
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, event)) return true;
        if (XCheckTypedEvent(display, SelectionRequest, event)) answer_selection(event->xselectionrequest);
        int32_t left = static_cast<int32_t>(deadline - now_ms());
        if (left <= 0) return false;
        wait_readable(left);
    }
}

// The text the owner of the clipboard or the primary selection gives as
// UTF-8; none when it refuses, is silent or sends it in parts (INCR).
static int selection_text(Atom selection, char* text, int size)
{
    XConvertSelection(display, selection, atoms[utf8_string], atoms[selection_property], window, CurrentTime);
    XFlush(display);
    XEvent event;
    if (!selection_answered(&event) || event.xselection.property == None) return copy_utf8("", text, size);
    unsigned long count = 0;
    unsigned char* data = property_of(window, atoms[selection_property], atoms[utf8_string], 8, size / 4 + 1, true,
                                      &count);
    int n = copy_utf8(data != nullptr ? reinterpret_cast<const char*>(data) : "", text, size);
    if (data != nullptr) XFree(data);
    return n;
}

static int clipboard_text_of(bool primary, char* text, int size)
{
    connection_guard guard(in_use);
    if (!primary && owns_clipboard) return copy_utf8(clipboard_owned.c_str(), text, size);
    return selection_text(primary ? XA_PRIMARY : atoms[clipboard], text, size);
}

static void put_clipboard_text_of(const char* text)
{
    connection_guard guard(in_use);
    clipboard_owned = text;
    owns_clipboard = true;
    XSetSelectionOwner(display, atoms[clipboard], window, CurrentTime);
    XFlush(display);
}

// ---- Events ------------------------------------------------------------------------------------

// Closing the window asks, as Esc does, whether to end (a number half typed
// in the edit box is kept first); the window manager's ping is answered.
static void take_message(const XClientMessageEvent& message)
{
    if (message.message_type != atoms[wm_protocols]) return;
    Atom protocol = static_cast<Atom>(message.data.l[0]);
    if (protocol == atoms[wm_delete_window]) key_backlog_hold(key_close);
    if (protocol == atoms[net_wm_ping]) {
        XEvent reply;
        reply.xclient = message;
        reply.xclient.window = DefaultRootWindow(display);
        XSendEvent(display, reply.xclient.window, False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
        XFlush(display);
    }
}

// Exposures come in series: all of them that wait make one present of the whole.
static void take_exposure()
{
    XEvent more;
    while (XCheckTypedWindowEvent(display, window, Expose, &more)) {
    }
    draw_whole();
}

static void take_event(XEvent& event)
{
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        take_key(event.xkey, event.type == KeyPress);
        break;
    case ButtonPress:
        take_button(event.xbutton);
        break;
    case Expose:
        if (event.xexpose.window == window) take_exposure();
        break;
    case ConfigureNotify:
        if (event.xconfigure.window == window) width = event.xconfigure.width, height = event.xconfigure.height;
        break;
    case FocusOut:
        left_alt_down = right_alt_down = false; // released elsewhere, unseen
        break;
    case ClientMessage:
        take_message(event.xclient);
        break;
    case SelectionRequest:
        answer_selection(event.xselectionrequest);
        break;
    case SelectionClear:
        if (event.xselectionclear.selection == atoms[clipboard]) owns_clipboard = false;
        break;
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        break;
    }
}

// Waits in poll, outside Xlib, so that a box at the end shown by another
// thread can take the connection over meanwhile.
static void wait_event()
{
    std::unique_lock<std::recursive_timed_mutex> guard(in_use);
    if (XPending(display) == 0) {
        guard.unlock();
        wait_readable(-1);
        guard.lock();
    }
    if (XPending(display) == 0) return;
    XEvent event;
    XNextEvent(display, &event);
    take_event(event);
}

static bool take_one_event()
{
    connection_guard guard(in_use);
    if (XPending(display) == 0) return false;
    XEvent event;
    XNextEvent(display, &event);
    take_event(event);
    return true;
}

// X's bell at the keyboard's own volume.
static void bell()
{
    connection_guard guard(in_use);
    XBell(display, 0);
    XFlush(display);
}

// ---- The box at the end ----------------------------------------------------------------------

static int box_scale;                         // the screen font's 8x8 glyphs drawn twice their size, where they fit
static int box_cell;                          // a character's width and height in the box
static int box_line;                          // from one line to the next
constexpr int box_margin = 16;                // around the text and the button
static int button_w, button_h;                // the button, OK in it

static Window box;                            // the message box while it is shown
static std::vector<std::string> box_lines;    // its text, CP866 a line
static int box_w, box_h;                      // its size
static GC box_gc;                             // draws it, black on white
static KeySym box_key_pressed;                // the answering key last pressed on it, until let go

// The values are safe before the box: a display lost under it ends the run
// with its status, from whichever thread meets the loss.
static int end_with_message_status(Display*)
{
    std::_Exit(message_status);
}

// The UTF-8 text as CP866 lines, without the last line's end.
static void split_lines(const char* text)
{
    box_lines.assign(1, std::string());
    std::size_t length = std::strlen(text), at = 0;
    while (at < length) {
        long c = utf8_next(text, length, &at);
        if (c == '\n') {
            box_lines.emplace_back();
            continue;
        }
        int b = c < 0x20 ? -1 : cp866_from_unicode(static_cast<char32_t>(c));
        box_lines.back() += static_cast<char>(b < 0 ? '?' : b);
    }
    if (box_lines.size() > 1 && box_lines.back().empty()) box_lines.pop_back();
}

// CP866 text at (x, y) in the screen font, enlarged: one bitmap, drawn black on white.
static void draw_box_text(const std::string& line, int x, int y)
{
    int w = box_cell * static_cast<int>(line.size()), pitch = (w + 31) / 32 * 4; // whole 32-bit units, as X reads them
    if (w == 0) return;
    std::vector<char> bits(static_cast<std::size_t>(pitch) * box_cell, 0);
    for (std::size_t k = 0; k < line.size(); k++)
        for (int row = 0; row < box_cell; row++)
            for (int column = 0; column < box_cell; column++) {
                uint8_t glyph_row = font_glyphs[static_cast<uint8_t>(line[k])][row / box_scale];
                if (!(glyph_row >> (7 - column / box_scale) & 1)) continue;
                int bx = box_cell * static_cast<int>(k) + column;
                bits[static_cast<std::size_t>(pitch) * row + bx / 8] |= static_cast<char>(0x80 >> (bx % 8));
            }
    XImage* image = XCreateImage(display, visual, 1, XYBitmap, 0, bits.data(), w, box_cell, 32, pitch);
    if (image == nullptr) return;
    image->bitmap_bit_order = MSBFirst;
    XPutImage(display, box, box_gc, image, 0, 0, x, y, w, box_cell);
    image->data = nullptr;                    // the vector's
    XDestroyImage(image);
}

static void draw_box()
{
    XClearWindow(display, box);
    for (std::size_t k = 0; k < box_lines.size(); k++)
        draw_box_text(box_lines[k], box_margin, box_margin + box_line * static_cast<int>(k));
    int bx = (box_w - button_w) / 2, by = box_h - box_margin - button_h;
    XDrawRectangle(display, box, box_gc, bx, by, button_w - 1, button_h - 1);
    draw_box_text("OK", bx + (button_w - 2 * box_cell) / 2, by + (button_h - box_cell) / 2);
    XFlush(display);
}

// The box centred on the screen, its characters smaller where a line would
// not fit it at twice their size, as tall as the screen at most, its lines beyond cut off.
static void create_box()
{
    int longest = 0;
    for (const std::string& line : box_lines) longest = std::max(longest, static_cast<int>(line.size()));
    int screen_w = DisplayWidth(display, DefaultScreen(display)), screen_h = DisplayHeight(display, DefaultScreen(display));
    box_scale = 16 * longest + 2 * box_margin <= screen_w ? 2 : 1;
    box_cell = 8 * box_scale;
    box_line = box_cell + 6;
    button_w = 6 * box_cell;
    button_h = box_cell + 12;
    box_w = std::min(screen_w, std::max(box_cell * longest, button_w) + 2 * box_margin);
    box_h = std::min(screen_h, box_line * static_cast<int>(box_lines.size()) + 3 * box_margin + button_h);
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonReleaseMask | ExposureMask | PropertyChangeMask;
    box = XCreateWindow(display, DefaultRootWindow(display), (screen_w - box_w) / 2, (screen_h - box_h) / 2, box_w,
                        box_h, 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    describe_window(box, "vormix1", net_wm_window_type_dialog);
    XGCValues values;
    values.foreground = BlackPixel(display, DefaultScreen(display));
    values.background = WhitePixel(display, DefaultScreen(display));
    box_gc = XCreateGC(display, box, GCForeground | GCBackground, &values);
    XMapRaised(display, box);
}

// Whether the display answers soon: a property of the box changed, and the
// server's note of it back in time. A stalled link must not hold the end.
static bool box_can_be_seen()
{
    XChangeProperty(display, box, atoms[selection_property], XA_STRING, 8, PropModeReplace, nullptr, 0);
    XFlush(display);
    uint32_t deadline = now_ms() + message_patience_ms;
    XEvent event;
    while (!XCheckTypedWindowEvent(display, box, PropertyNotify, &event)) {
        int32_t left = static_cast<int32_t>(deadline - now_ms());
        if (left <= 0) return false;
        wait_readable(left);
    }
    return true;
}

// Return, Enter, Esc or space let go on the box after their press there,
// its button clicked or its close button: it is done. Not on the press: the
// box would be gone for the key's release, which its sender may still send it.
static bool box_answered(XEvent& event)
{
    if (event.xany.window != box) return false;
    if (event.type == Expose && event.xexpose.count == 0) draw_box();
    if (event.type == KeyPress || event.type == KeyRelease) {
        KeySym keysym = XLookupKeysym(&event.xkey, 0);
        bool answer = keysym == XK_Return || keysym == XK_KP_Enter || keysym == XK_Escape || keysym == XK_space;
        if (event.type == KeyPress) box_key_pressed = answer ? keysym : NoSymbol;
        return event.type == KeyRelease && answer && keysym == box_key_pressed;
    }
    if (event.type == ButtonRelease) {
        int bx = (box_w - button_w) / 2, by = box_h - box_margin - button_h;
        return event.xbutton.x >= bx && event.xbutton.x < bx + button_w && event.xbutton.y >= by &&
               event.xbutton.y < by + button_h;
    }
    return event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == atoms[wm_delete_window];
}

static void show_box()
{
    create_box();
    if (!box_can_be_seen()) return;
    draw_box();
    for (bool done = false; !done;) {
        while (!done && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            done = box_answered(event);
        }
        if (!done) wait_readable(-1);
    }
    XDestroyWindow(display, box);
    XFreeGC(display, box_gc);
    XFlush(display);
}

// On the window's own connection, taken over from the editing's thread when
// the box comes from another (a signal's end); a new one only where no window
// opened. A connection another thread is stuck in shows no box.
static void show_message(const char* text, int status)
{
    if (!x_display_named() || x_display_lost) return;
    std::unique_lock<std::recursive_timed_mutex> guard(in_use, std::defer_lock);
    if (!guard.try_lock_for(std::chrono::milliseconds(message_patience_ms))) return;
    if (display == nullptr) {
        if (!x_display_answers(message_patience_ms)) return;
        XSetErrorHandler(x_pass_over_refused_request);
        if (!connect_display()) return;
    }
    message_status = status;
    XSetIOErrorHandler(end_with_message_status);
    split_lines(text);
    show_box();
}

const display_calls x11_window_display = {
    .open = open_window,
    .was_there = x_display_named,
    .close = close_window,
    .milliseconds = milliseconds,
    .wait_event = wait_event,
    .take_event = take_one_event,
    .draw = draw_page,
    .refresh_rate = refresh_rate,
    .most_keys_per_event = 1,                 // a key press is one key
    .clipboard_text = clipboard_text_of,
    .put_clipboard_text = put_clipboard_text_of,
    .show_message = show_message,
    .bell = bell,
};
