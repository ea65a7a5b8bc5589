// The one event beyond keys the window has taken in and the program not yet
// read, and the kinds the reader in the key wait takes; the reads that take a
// key or it in the order they came are machine/bios.cpp's.
#include "machine/events.h"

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

void window_events_wanted(int kinds)
{
    wanted_kinds = kinds;
}

window_event window_event_take()
{
    event_waits = false;
    return waiting;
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
