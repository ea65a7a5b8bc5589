// Fuzzing the terminal's keys as the terminal back end reads them: any bytes,
// split into reads anywhere, give the keys and mouse reports the same bytes
// give read at once; no call uses more bytes than it was given or puts more
// keys than its room, no key is 0, nothing stays unused once nothing more
// comes; each report lands on the page or on nothing, over a picture of any
// cell size or the text screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/graphics.h"
#include "machine/terminal/terminal_keys.h"
#include "machine/terminal/terminal_picture.h"

constexpr int header_size = 8;         // the input's bytes that choose how it is read
constexpr int byte_limit = 4096;       // the terminal's bytes one input may send

struct read_item {                     // a key, or a mouse report in its place among them
    uint16_t key;                      // 0 for a report
    terminal_mouse report;
};

static terminal_charset charset;       // the terminal's character set
static int room;                       // keys each call may put, as the key backlog allows
static mouse_place where;              // where the reports land
static char pending[2 * byte_limit];   // bytes read that are no key yet
static int pending_length;             // bytes in pending

[[noreturn]] static void fail(const char* what)
{
    std::fprintf(stderr, "terminal keys: %s\n", what);
    std::abort();
}

// A report as the window's event: a click on the page, a notch of the wheel, or nothing.
static void check_event(const terminal_mouse& report)
{
    window_event event;
    if (!terminal_mouse_event(report, where, 1000, &event)) return;
    if (event.kind == event_wheel && (event.steps == 1 || event.steps == -1)) return;
    if (event.kind != event_click) fail("a report gave an event that is no click or notch");
    if (event.x < 0 || event.x >= screen_width || event.y < 0 || event.y >= screen_height)
        fail("a click lands off the page");
    if (event.clicks < 1) fail("a click counts no click");
}

// One call on the pending bytes, as the back end takes its keys; false when it used none.
static bool take(bool at_end, std::vector<read_item>* items)
{
    uint16_t keys[256];
    int count = -1;
    terminal_mouse report;
    bool moused = false;
    int used = terminal_keys(pending, pending_length, charset, at_end, keys, room, &count, &report, &moused);
    if (used < 0 || used > pending_length) fail("more bytes used than given");
    if (count < 0 || count > room) fail("more keys than room");
    for (int k = 0; k < count; k++) {
        if (keys[k] == 0) fail("a key 0");
        items->push_back({keys[k], {}});
    }
    if (moused) {
        items->push_back({0, report});
        check_event(report);
    }
    std::memmove(pending, pending + used, pending_length - used);
    pending_length -= used;
    return used > 0;
}

// The bytes in reads of piece bytes, each taken as far as it goes, then the
// rest with nothing more to come.
static std::vector<read_item> read_in_pieces(const char* bytes, int length, int piece)
{
    std::vector<read_item> items;
    terminal_keys_reset();
    pending_length = 0;
    for (int at = 0; at < length; at += piece) {
        int n = length - at < piece ? length - at : piece;
        std::memcpy(pending + pending_length, bytes + at, n);
        pending_length += n;
        while (take(false, &items)) {
        }
    }
    while (pending_length > 0)
        if (!take(true, &items)) fail("bytes stay unused with nothing more to come");
    return items;
}

static bool same_items(const std::vector<read_item>& a, const std::vector<read_item>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); k++) {
        const terminal_mouse &x = a[k].report, &y = b[k].report;
        if (a[k].key != b[k].key || x.button != y.button || x.x != y.x || x.y != y.y || x.press != y.press)
            return false;
    }
    return true;
}

// The header: the character set and the room, the size of the reads, and
// where the reports land: over a picture of the cell size given (any a
// terminal's answer can tell), in pixels or cells, or on the text screen.
static int read_header(const uint8_t* h)
{
    charset = static_cast<terminal_charset>(h[0] & 3);
    room = 1 + (h[0] >> 2);
    std::memset(&where, 0, sizeof where);
    int cell_w = h[3] << 8 | h[4], cell_h = h[5] << 8 | h[6];
    int columns = 1 + h[7], rows = 2 + h[7] / 3;
    where.picture = (h[2] & 1) != 0 && place_picture(columns, rows, cell_w, cell_h, 0, 0, &where.place);
    where.pixels = where.picture && (h[2] & 2) != 0;
    where.origin_column = columns > text_columns ? (columns - text_columns) / 2 : 0;
    where.origin_row = rows > text_rows ? (rows - text_rows) / 2 : 0;
    where.row_count = text_rows;
    for (int r = 0; r < text_rows; r++) where.row_lines[r] = 14 * r + 7;
    return 1 + h[1] % 32;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < header_size) return 0;
    int piece = read_header(data);
    const char* bytes = reinterpret_cast<const char*>(data + header_size);
    int length = static_cast<int>(size - header_size < byte_limit ? size - header_size : byte_limit);
    std::vector<read_item> at_once = read_in_pieces(bytes, length, length > 0 ? length : 1);
    std::vector<read_item> in_pieces = read_in_pieces(bytes, length, piece);
    if (!same_items(at_once, in_pieces)) fail("the bytes read in pieces give other keys than read at once");
    return 0;
}
