// Fuzzing the terminal's answers as the terminal back end waits for them: any
// bytes, in reads of any size into its buffer, never use more than given nor
// pass on more keys; an answer cut off holds back only a little, so the
// buffer never fills; every number told is one a terminal's field holds; and
// a picture placed by the sizes told lies within what the terminal shows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/graphics.h"
#include "machine/terminal/terminal_picture.h"
#include "machine/terminal/terminal_query.h"

constexpr int buffer_size = 1024;      // the back end's buffer for the answers
constexpr int held_most = 512;         // what a cut-off answer may hold back of it
constexpr int number_most = 65535;     // a terminal's size field (16 bits)

[[noreturn]] static void fail(const char* what)
{
    std::fprintf(stderr, "terminal answers: %s\n", what);
    std::abort();
}

static void check_number(int value)
{
    if (value < 0 || value > number_most) fail("a number told is none a terminal's field holds");
}

static void check_answers(const terminal_answers& a)
{
    for (int value : {a.width_px, a.height_px, a.cell_w, a.cell_h, a.columns, a.rows, a.graphics_w, a.graphics_h})
        check_number(value);
}

// The picture where the terminal's size is the answer's, as where the system
// knows none: within the cells, on a cell's corner.
static void check_picture(const terminal_answers& a)
{
    int columns = a.columns > 0 ? a.columns : 80, rows = a.rows > 0 ? a.rows : 24;
    int cell_w = a.cell_w > 0 ? a.cell_w : a.width_px / columns;
    int cell_h = a.cell_h > 0 ? a.cell_h : a.height_px / rows;
    picture_place p;
    if (!place_picture(columns, rows, cell_w, cell_h, a.graphics_w, a.graphics_h, &p)) return;
    if (p.factor_x < 1 || p.factor_y < p.factor_x) fail("a picture enlarged by no whole pixels near 4:3");
    if (p.left < 0 || p.top < 0 || p.left % cell_w != 0 || p.top % cell_h != 0) fail("a picture off a cell corner");
    if (static_cast<long long>(p.left) + static_cast<long long>(screen_width) * p.factor_x >
        static_cast<long long>(columns) * cell_w)
        fail("a picture wider than the terminal");
    if (static_cast<long long>(p.top) + static_cast<long long>(screen_height) * p.factor_y >
        static_cast<long long>(rows - 1) * cell_h)
        fail("a picture reaching the terminal's last row");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int piece = 1 + data[0] % 64;
    const char* input = reinterpret_cast<const char*>(data + 1);
    int input_length = static_cast<int>(size - 1);
    terminal_answers a;
    std::memset(&a, 0, sizeof a);
    char bytes[buffer_size];
    int length = 0;
    for (int at = 0; at < input_length && !a.complete;) {
        int n = input_length - at < piece ? input_length - at : piece;
        if (n > buffer_size - length) fail("a cut-off answer fills the buffer");
        std::memcpy(bytes + length, input + at, n);
        at += n;
        length += n;
        char keys[buffer_size];
        int key_length = -1;
        int used = take_answers(bytes, length, &a, keys, &key_length);
        if (used < 0 || used > length) fail("more bytes used than given");
        if (key_length < 0 || key_length > used) fail("more keys than bytes used");
        std::memmove(bytes, bytes + used, length - used);
        length -= used;
        if (length > held_most) fail("a cut-off answer holds back too much");
    }
    check_answers(a);
    check_picture(a);
    return 0;
}
