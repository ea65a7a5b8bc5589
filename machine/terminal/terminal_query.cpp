// The terminal's answers read out of what it sends: CSI ? ... c, CSI 4/6/8 ;
// a ; b t, CSI ? 1016 ; n $ y and the kitty query's APC; any other byte is a
// key typed meanwhile.
#include "machine/terminal/terminal_query.h"

#include <cstring>

// The kitty query first, up to its ST, so that the rest are the questions without it.
static const char questions[] = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\"
                                "\033[14t\033[16t\033[18t\033[?2;1;0S\033[?1016$p\033[c";

const char* terminal_questions(bool multiplexed)
{
    return multiplexed ? std::strstr(questions, "\033\\") + 2 : questions;
}

bool terminal_multiplexed(const char* term, const char* tmux, const char* sty)
{
    bool named = term != nullptr && (std::strncmp(term, "tmux", 4) == 0 || std::strncmp(term, "screen", 6) == 0);
    return named || (tmux != nullptr && tmux[0] != 0) || (sty != nullptr && sty[0] != 0);
}

// Bytes past these without the answer's end are no answer of ours but keys,
// so that what waits for its end never fills the buffer.
constexpr int csi_answer_most = 40;
constexpr int kitty_answer_most = 256;       // its error messages included
// The most a terminal's size field holds (the system's winsize has 16 bits);
// a longer number stops growing past it, and its answer tells nothing.
constexpr int number_most = 65535;

// The numbers of CSI parameters from b (after "\033["), up to the final byte:
// their count; *end the final byte's index, 0 when cut off.
static int parameters(const char* b, int length, int* values, int room, int* end, bool* private_marker)
{
    int n = 0, k = 2;
    *private_marker = k < length && b[k] == '?';
    if (*private_marker) k++;
    values[0] = 0;
    bool any = false;
    for (; k < length; k++) {
        char c = b[k];
        if (c >= '0' && c <= '9') {
            if (n < room && values[n] <= number_most) values[n] = values[n] * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            if (++n < room) values[n] = 0;
        } else {
            *end = k;
            return any || n > 0 ? n + 1 : 0;
        }
    }
    *end = 0;
    return 0;
}

static bool any_beyond_most(const int* values, int count)
{
    for (int i = 0; i < count; i++)
        if (values[i] > number_most) return true;
    return false;
}

// One answer at b: its length, 0 when b holds none (a key), -1 when cut off.
static int answer(const char* b, int length, terminal_answers* a)
{
    if (b[0] != '\033') return 0;
    if (length < 2) return -1;
    if (b[1] == '_') {                        // APC ... ST: the kitty answer
        const char* st = nullptr;
        for (int k = 2; k + 1 < length; k++)
            if (b[k] == '\033' && b[k + 1] == '\\') {
                st = b + k;
                break;
            }
        if (st == nullptr) return length < kitty_answer_most ? -1 : 0;
        int n = static_cast<int>(st - b) + 2;
        if (n >= 10 && std::strncmp(b + 2, "Gi=31;OK", 8) == 0) a->kitty = true;
        return n;
    }
    if (b[1] != '[') return 0;
    int values[16], end;
    bool private_marker;
    int count = parameters(b, length, values, 16, &end, &private_marker);
    if (end == 0) return length < csi_answer_most ? -1 : 0;
    char final = b[end];
    bool beyond = any_beyond_most(values, count < 16 ? count : 16);
    if (private_marker && final == 'S') {     // the largest sixel image, when the read succeeded
        if (count == 4 && values[0] == 2 && values[1] == 0 && !beyond) {
            a->graphics_w = values[2];
            a->graphics_h = values[3];
        }
        return end + 1;
    }
    if (private_marker && final == '$') {     // a mode's state: 1 set, 2 reset, 0 and 4 not to be had
        if (end + 1 == length) return -1;
        if (b[end + 1] != 'y') return 0;
        if (count == 2 && values[0] == 1016) a->pixel_mouse = values[1] == 1 || values[1] == 2;
        return end + 2;
    }
    if (private_marker && final == 'c') {
        a->complete = true;
        for (int i = 1; i < count && i < 16; i++) a->sixel = a->sixel || values[i] == 4;
        return end + 1;
    }
    if (private_marker || final != 't' || count != 3) return 0;
    if (beyond) return end + 1;
    // Height first, then width, as the answers give them.
    if (values[0] == 4) {
        a->height_px = values[1];
        a->width_px = values[2];
    } else if (values[0] == 6) {
        a->cell_h = values[1];
        a->cell_w = values[2];
    } else if (values[0] == 8) {
        a->rows = values[1];
        a->columns = values[2];
    } else {
        return 0;
    }
    return end + 1;
}

int take_answers(const char* bytes, int length, terminal_answers* a, char* keys, int* key_length)
{
    *key_length = 0;
    int at = 0;
    while (at < length) {
        int n = answer(bytes + at, length - at, a);
        if (n < 0) break;
        if (n == 0) {
            keys[(*key_length)++] = bytes[at++];
            continue;
        }
        at += n;
    }
    return at;
}
