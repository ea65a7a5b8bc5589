// The machine's keyboard: the BIOS keyboard buffer that the back ends fill,
// the window's backlog before it, and what getch owes between two calls.
#include "machine/keys.h"

#include <cstring>

#include "machine/cp866.h"

// The BIOS keyboard buffer: 16 words with one always left free, so 15 keys.
constexpr int key_ring_size = 16;
// Keys a window holds beyond the BIOS buffer, so none typed is ever dropped.
constexpr int key_backlog_size = 64;

static uint16_t key_ring[key_ring_size];      // keys in the order pressed
static int key_head;                          // next key to take
static int key_tail;                          // where the next key goes
static bool scan_code_pending;                // getch gave 0 and owes the scan code
static int pending_scan_code;                 // that scan code
static uint16_t backlog[key_backlog_size];    // keys typed while the BIOS buffer was full, oldest first
static int backlog_head;                      // index of the oldest
static int backlog_count;                     // keys in it

// ---- Key buffer ------------------------------------------------------------------------

bool key_buffer_put(uint16_t key)
{
    int next = (key_tail + 1) % key_ring_size;
    if (next == key_head) return false;       // full: the BIOS beeped and dropped it
    key_ring[key_tail] = key;
    key_tail = next;
    return true;
}

int key_buffer_count()
{
    return (key_tail - key_head + key_ring_size) % key_ring_size;
}

uint16_t key_buffer_take()
{
    uint16_t key = key_ring[key_head];
    key_head = (key_head + 1) % key_ring_size;
    return key;
}

void key_buffer_reset()
{
    key_head = key_tail = 0;
    scan_code_pending = false;
}

// ---- The window's backlog ---------------------------------------------------------------
// Every key a window takes in goes through the backlog to the BIOS buffer, so
// the order stays as typed; a window takes in an event only while the backlog
// has room for all the keys it can bring, and the rest wait in the window
// system's queue.

void key_backlog_hold(uint16_t key)
{
    if (backlog_count == key_backlog_size) return; // cannot happen: see key_backlog_has_room
    backlog[(backlog_head + backlog_count) % key_backlog_size] = key;
    backlog_count++;
}

// Characters typed without a key of their own (an input method, a compose key,
// Alt and the keypad's digits) arrive with scan code 0, as they did on the PC.
void key_backlog_hold_text(const char* text)
{
    std::size_t length = std::strlen(text), at = 0;
    while (at < length) {
        long c = utf8_next(text, length, &at);
        int b = c < 0 ? -1 : cp866_from_unicode(static_cast<char32_t>(c));
        if (b > 0) key_backlog_hold(static_cast<uint16_t>(b));
    }
}

bool key_backlog_has_room(int keys)
{
    return key_backlog_size - backlog_count >= keys;
}

void key_backlog_pass_on()
{
    while (backlog_count > 0 && key_buffer_put(backlog[backlog_head])) {
        backlog_head = (backlog_head + 1) % key_backlog_size;
        backlog_count--;
    }
}

void key_backlog_reset()
{
    backlog_head = backlog_count = 0;
}

// ---- What bioskey and getch read (machine/bios.cpp) ------------------------------------

uint16_t key_buffer_first()
{
    return key_ring[key_head];
}

bool getch_owes_scan_code()
{
    return scan_code_pending;
}

int getch_owed_scan_code()
{
    scan_code_pending = false;
    return pending_scan_code;
}

int getch_byte(uint16_t key)
{
    if (key_character(key) != 0) return key_character(key);
    scan_code_pending = true;
    pending_scan_code = key >> 8;
    return 0;
}
