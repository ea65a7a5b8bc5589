// The headless back end for tests and benchmarks: no window, keys from a script
// of batches, the console recorded instead of printed, waits only counted.
// Its tables are chosen by the tests' list of back ends (tests/support), never
// by the program.
#include "machine/headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/backend.h"
#include "machine/cp866.h"
#include "machine/graphics.h"
#include "machine/keys.h"
#include "machine/events.h"
#include "machine/messages.h"

constexpr int script_capacity = 1 << 16;      // keys a test may script between resets

static uint16_t script_keys[script_capacity]; // every scripted key in order
static int script_batch_end[script_capacity]; // index one past the last key of each batch
static int script_length;                     // keys scripted
static int batch_count;                       // batches scripted
static int next_batch;                        // first batch not yet in the key buffer
static window_event script_events[script_capacity]; // a batch's event; kind 0 for a batch of keys
static std::string clipboard;                 // UTF-8: what the program put there or the test set
static std::string primary_selection;         // UTF-8, as the test set it
static std::string console_record;            // CP866 bytes printed
static long waited;                           // milliseconds of console_wait
static int bells;                             // console_bell calls
static int16_t next_open_failure;             // status for the next initgraph, 0 for success
static bool graphics_on;                      // graphics mode on

void headless_reset()
{
    graphics_reset();
    key_buffer_reset();
    window_events_reset();
    script_length = 0;
    batch_count = 0;
    next_batch = 0;
    console_record.clear();
    waited = 0;
    bells = 0;
    next_open_failure = 0;
    graphics_on = false;
    clipboard.clear();
    primary_selection.clear();
}

void headless_type(const uint16_t* keys, int count)
{
    if (script_length + count > script_capacity || batch_count == script_capacity) {
        std::fprintf(stderr, "headless_type: more than %d keys scripted\n", script_capacity);
        std::abort();
    }
    std::memcpy(script_keys + script_length, keys, sizeof *keys * count);
    script_length += count;
    script_events[batch_count] = {};
    script_batch_end[batch_count++] = script_length;
}

// A batch of no keys that brings the event instead.
static void script_event(const window_event& event)
{
    uint16_t none = 0;
    headless_type(&none, 0);
    script_events[batch_count - 1] = event;
}

void headless_click(int x, int y, int clicks)
{
    script_event({event_click, x, y, clicks, 0, false});
}

void headless_wheel(int steps)
{
    script_event({event_wheel, 0, 0, 0, steps, false});
}

void headless_paste(bool primary)
{
    script_event({event_paste, 0, 0, 0, 0, primary});
}

void headless_copy()
{
    script_event({event_copy, 0, 0, 0, 0, false});
}

void headless_set_clipboard(const std::string& text, bool primary)
{
    (primary ? primary_selection : clipboard) = text;
}

const std::string& headless_clipboard()
{
    return clipboard;
}

void headless_type(std::initializer_list<uint16_t> keys)
{
    headless_type(keys.begin(), static_cast<int>(keys.size()));
}

void headless_type_text(const char* text)
{
    for (int k = 0; text[k] != 0; k++) {
        uint16_t key = static_cast<uint8_t>(text[k]);
        headless_type(&key, 1);
    }
}

int headless_keys_pending()
{
    int delivered = next_batch == 0 ? 0 : script_batch_end[next_batch - 1];
    return key_buffer_count() + script_length - delivered;
}

void headless_fail_next_initgraph(int16_t status)
{
    next_open_failure = status;
}

const std::string& headless_console()
{
    return console_record;
}

long headless_waited_milliseconds()
{
    return waited;
}

bool headless_graphics_open()
{
    return graphics_on;
}

// ---- The back end ----------------------------------------------------------------------------

static int16_t open_headless(const display_request&, char* reason, int size)
{
    int16_t status = next_open_failure;
    next_open_failure = 0;
    if (status != 0) {
        std::snprintf(reason, size, "%s", message_text(msg_no_display_headless));
        return status;
    }
    graphics_on = true;
    return 0;
}

static void close_headless()
{
    graphics_on = false;
}

// Each wait of the display for a key brings the next batch, as keys pressed
// while the program was busy; a batch longer than the buffer loses its last
// keys as the BIOS did. An event's batch ends the wait only of a reader that
// takes its kind (display_wait_for_key, scripted_key).
static void next_batch_in()
{
    if (next_batch == batch_count) throw headless_out_of_keys{};
    if (script_events[next_batch].kind != 0) {
        window_event_put(script_events[next_batch++]);
        return;
    }
    int from = next_batch == 0 ? 0 : script_batch_end[next_batch - 1];
    for (int k = from; k < script_batch_end[next_batch]; k++) key_buffer_put(script_keys[k]);
    next_batch++;
}

// What comes, comes in the wait: keys pressed while the program is busy wait
// for it.
static bool take_no_event()
{
    return false;
}

static uint32_t no_clock()
{
    return 0;
}

static int no_refresh_rate()
{
    return 0;
}

// The failure a test asked for is the one told.
static bool always_there()
{
    return true;
}

static void no_box(const char*, int)
{
}

static void no_charset()
{
}

// In text mode, as the display's key wait does for the graphics: batches in
// until a key comes, an event meanwhile meaning nothing to getch.
static uint16_t scripted_key()
{
    key_backlog_pass_on();
    while (key_buffer_count() == 0 && !window_event_for_the_wait()) {
        next_batch_in();
        key_backlog_pass_on();
    }
    return key_buffer_take();
}

static void record_text(const char* text, int length)
{
    console_record.append(text, length);
}

static void record_bytes(const char* bytes, int length)
{
    console_record.append(bytes, length);
}

static void count_bell()
{
    bells++;
}

int headless_bells()
{
    return bells;
}

static void count_wait(int milliseconds)
{
    waited += milliseconds;
}

// The headless console never reaches a terminal of the host: nothing is unseen.
static const char* nothing_unseen(int)
{
    return nullptr;
}

static int clipboard_of_test(bool primary, char* text, int size)
{
    return copy_utf8((primary ? primary_selection : clipboard).c_str(), text, size);
}

static void put_for_test(const char* text)
{
    clipboard = text;
}

const display_calls headless_display = {
    .open = open_headless,
    .was_there = always_there,
    .close = close_headless,
    .milliseconds = no_clock,
    .wait_event = next_batch_in,
    .take_event = take_no_event,
    .draw = nullptr,                          // nothing shown: the changed rectangles stay for the tests
    .refresh_rate = no_refresh_rate,
    .most_keys_per_event = 1,
    .clipboard_text = clipboard_of_test,
    .put_clipboard_text = put_for_test,
    .show_message = no_box,
    .bell = count_bell,
};

const console_calls headless_console_calls = {
    .learn_charset = no_charset,
    .key = scripted_key,
    .write = record_text,
    .write_bytes = record_bytes,
    .sleep = count_wait,
    .end_of_run = nothing_unseen,
};
