// The one mouse event the window has taken in and the program not yet read,
// and the read that takes a key or it in the order they came.
#include "machine/mouse.h"

#include "machine/backend.h"
#include "machine/keys.h"

static mouse_event waiting;                   // the event taken in, not yet read
static bool event_waits;                      // one is there
static bool reader_waits;                     // read_key_or_mouse is in the key wait

void mouse_event_put(const mouse_event& event)
{
    waiting = event;
    event_waits = true;
}

bool mouse_event_waits()
{
    return event_waits;
}

bool mouse_event_for_the_wait()
{
    if (event_waits && !reader_waits) event_waits = false; // a box's keys: the mouse means nothing there
    return event_waits;
}

void mouse_reset()
{
    event_waits = false;
    reader_waits = false;
}

// A waiting event came after every key in the buffer: the window took in
// nothing more once it was there.
bool read_key_or_mouse(uint16_t* key, mouse_event* event)
{
    if (key_buffer_count() == 0 && !event_waits) {
        reader_waits = true;
        backend_wait_for_key();
        reader_waits = false;
    }
    if (key_buffer_count() > 0) {
        *key = key_buffer_take();
        return true;
    }
    *event = waiting;
    event_waits = false;
    return false;
}
