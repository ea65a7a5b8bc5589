// The PC's services that wait on or open the display, as the program calls
// them: bioskey and getch, the reads of a key or an event, the clipboard,
// initgraph and closegraph, and the text console's output, waits and beep.
#include <cstring>

#include "machine/backend.h"
#include "machine/console.h"
#include "machine/events.h"
#include "machine/graphics.h"
#include "machine/keys.h"

// ---- BIOS and DOS key reads -------------------------------------------------------------

int bioskey(int command)
{
    if (command == 0) {
        if (key_buffer_count() == 0) display_wait_for_key();
        return key_buffer_take();
    }
    if (command == 1) {
        display_pump();
        if (key_buffer_count() == 0) return 0;
        uint16_t key = key_buffer_first();
        return key != 0 ? key : -1;
    }
    return 0;                                 // shift states and the rest: nothing held
}

int getch()
{
    if (getch_owes_scan_code()) return getch_owed_scan_code();
    uint16_t key;
    if (machine_graphics_open()) {
        if (key_buffer_count() == 0) display_wait_for_key();
        key = key_buffer_take();
    } else {
        key = displays.console->key();
    }
    return getch_byte(key);
}

// ---- A key or an event, in the order they came ----------------------------------------

// A waiting event came after every key held, since the window took in
// nothing more once it was there; false when the event is next.
static bool key_next(int wanted)
{
    key_backlog_pass_on();
    if (key_buffer_count() > 0) return true;
    window_events_wanted(wanted);
    if (!window_event_for_the_wait()) display_wait_for_key();
    window_events_wanted(0);
    return key_buffer_count() > 0;
}

bool read_key_or_event(int wanted, uint16_t* key, window_event* event)
{
    if (key_next(wanted)) {
        *key = key_buffer_take();
        return true;
    }
    *event = window_event_take();
    return false;
}

bool read_byte_or_event(int wanted, int* byte, window_event* event)
{
    if (getch_owes_scan_code() || key_next(wanted)) {
        *byte = getch();
        return true;
    }
    *event = window_event_take();
    return false;
}

int clipboard_text(bool primary, char* text, int size)
{
    return display_clipboard_text(primary, text, size);
}

void put_clipboard_text(const char* text)
{
    display_put_clipboard_text(text);
}

// ---- Graphics mode ----------------------------------------------------------------------

void initgraph(int16_t* driver, int16_t* mode, const char*)
{
    if (!graphics_mode_valid(*driver, *mode)) return;
    int size;
    char* reason = graphics_failure_reason(&size);
    graphics_opened(display_open(requested_display(), reason, size));
}

void closegraph()
{
    if (!machine_graphics_open()) return;
    graphics_closed();
    display_close();
}

// ---- The text console -------------------------------------------------------------------

void console_print(const char* text)
{
    displays.console->write(text, static_cast<int>(std::strlen(text)));
}

// A name may hold anything but NUL: its control bytes must not reach the
// terminal as commands, the rest are the bytes of its own encoding.
void console_print_name(const char* name)
{
    char escaped[4 * 64];
    for (int length = static_cast<int>(std::strlen(name)); length > 0;) {
        int piece = length < 64 ? length : 64;
        displays.console->write_bytes(escaped, escape_control_bytes(name, piece, escaped));
        name += piece;
        length -= piece;
    }
}

void console_wait(int milliseconds)
{
    if (!console_scripted()) displays.console->sleep(milliseconds);
}

void console_bell()
{
    display_bell();
}

void console_end_of_run(int status)
{
    const char* unseen = displays.console->end_of_run(status);
    if (unseen != nullptr) display_show_message(unseen, status);
}
