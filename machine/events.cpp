// The one event beyond keys the window has taken in and the program not yet
// read, the reads that take a key or it in the order they came, and the
// clipboard's door to the back end.
#include "machine/events.h"

#include "machine/backend.h"
#include "machine/keys.h"

static window_event waiting;                  // the event taken in, not yet read
static bool event_waits;                      // one is there
static int wanted_kinds;                      // event_kind bits the reader in the key wait takes

void window_event_put(const window_event& event)
{
    waiting = event;
    event_waits = true;
}

bool window_event_waits()
{
    return event_waits;
}

bool window_event_for_the_wait()
{
    if (event_waits && !(waiting.kind & wanted_kinds)) event_waits = false; // means nothing to this reader
    return event_waits;
}

void window_events_reset()
{
    event_waits = false;
    wanted_kinds = 0;
}

// A waiting event came after every key held, since the window took in
// nothing more once it was there; false when the event is next.
static bool key_next(int wanted)
{
    key_backlog_pass_on();
    if (key_buffer_count() > 0) return true;
    wanted_kinds = wanted;
    if (!window_event_for_the_wait()) display_wait_for_key();
    wanted_kinds = 0;
    return key_buffer_count() > 0;
}

static void take_event(window_event* event)
{
    *event = waiting;
    event_waits = false;
}

bool read_key_or_event(int wanted, uint16_t* key, window_event* event)
{
    if (key_next(wanted)) {
        *key = key_buffer_take();
        return true;
    }
    take_event(event);
    return false;
}

bool read_byte_or_event(int wanted, int* byte, window_event* event)
{
    if (getch_owes_scan_code() || key_next(wanted)) {
        *byte = getch();
        return true;
    }
    take_event(event);
    return false;
}

int copy_utf8(const char* from, char* text, int size)
{
    int n = 0;
    while (from[n] != 0 && n < size - 1) n++;
    if (from[n] != 0)
        while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80) n--; // not inside a character
    for (int k = 0; k < n; k++) text[k] = from[k];
    if (size > 0) text[n] = 0;
    return n;
}

int clipboard_text(bool primary, char* text, int size)
{
    return display_clipboard_text(primary, text, size);
}

void put_clipboard_text(const char* text)
{
    display_put_clipboard_text(text);
}
