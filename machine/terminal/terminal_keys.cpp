// The terminal's key sequences read into USB usages and modifiers, which the
// window's key translation (machine/key_translation.h) turns into BIOS codes,
// so that both back ends give one key the same code; the mouse reports read
// into page pixels, with the double click timed here.
#include "machine/terminal/terminal_keys.h"

#include <cstdlib>
#include <cstring>

#include "machine/charsets.h"
#include "machine/cp866.h"
#include "machine/graphics.h"
#include "machine/key_translation.h"
#include "machine/key_usages.h"
#include "machine/keys.h"

static bool in_paste;                         // between the paste's start and end sequences
static bool after_paste_cr;                   // the last pasted byte was CR: a LF after it is no key
static bool pressed_before;                   // a left press came: the next may make a double click
static uint32_t last_press_ms;                // its time
static int last_press_x, last_press_y;        // its page pixel
static int last_clicks;                       // its count of clicks

// The US layout: the usage of each printable ASCII character, with Shift where
// the character needs it (bit 8).
static int ascii_usage(unsigned char c)
{
    static const char unshifted[] = "1234567890\n\033\b\t -=[]\\#;'`,./";
    static const char shifted[] = "!@#$%^&*()\n\033\b\t _+{}|~:\"~<>?";
    if (c >= 'a' && c <= 'z') return usage_a + (c - 'a');
    if (c >= 'A' && c <= 'Z') return 0x100 + usage_a + (c - 'A');
    for (int k = 0; unshifted[k]; k++) {
        if (k == 20) continue;                // the non-US # key
        if (unshifted[k] == c) return usage_1 + k;
        if (shifted[k] == c) return 0x100 + usage_1 + k;
    }
    return 0;
}

// The Russian layout: the letters on the keys a to z's usages and the four
// punctuation keys beside them, lower case; upper case is the same key with Shift.
static int cyrillic_usage(uint8_t cp866)
{
    struct letter_key { char32_t letter; uint8_t usage; };
    static const letter_key keys[] = {
        {U'й', 0x14}, {U'ц', 0x1A}, {U'у', 0x08}, {U'к', 0x15}, {U'е', 0x17}, {U'н', 0x1C}, {U'г', 0x18},
        {U'ш', 0x0C}, {U'щ', 0x12}, {U'з', 0x13}, {U'х', 0x2F}, {U'ъ', 0x30}, {U'ф', 0x04}, {U'ы', 0x16},
        {U'в', 0x07}, {U'а', 0x09}, {U'п', 0x0A}, {U'р', 0x0B}, {U'о', 0x0D}, {U'л', 0x0E}, {U'д', 0x0F},
        {U'ж', 0x33}, {U'э', 0x34}, {U'я', 0x1D}, {U'ч', 0x1B}, {U'с', 0x06}, {U'м', 0x19}, {U'и', 0x05},
        {U'т', 0x11}, {U'ь', 0x10}, {U'б', 0x36}, {U'ю', 0x37}, {U'ё', 0x35},
    };
    char32_t c = cp866_unicode[cp866];
    bool upper = (c >= U'А' && c <= U'Я') || c == U'Ё';
    char32_t lower = c == U'Ё' ? U'ё' : upper ? c + 0x20 : c;
    for (const letter_key& k : keys)
        if (k.letter == lower) return k.usage | (upper ? 0x100 : 0);
    return 0;
}

static bool put_key(uint16_t key, uint16_t* keys, int room, int* count)
{
    if (key == 0) return true;
    if (*count == room) return false;
    keys[(*count)++] = key;
    return true;
}

static uint16_t code_of(int usage, int modifiers)
{
    return bios_key_code(usage, modifiers, nullptr);
}

// A character of text as the key that types it; a character on no key of
// either layout keeps its character with no scan code.
static uint16_t text_key(uint8_t cp866)
{
    int usage = cp866 < 0x80 ? ascii_usage(cp866) : cyrillic_usage(cp866);
    char text[4] = {};
    utf8_from_cp866(cp866, text);
    if (usage == 0) return cp866;
    uint16_t code = bios_key_code(usage & 0xFF, usage & 0x100 ? key_shift : 0, text);
    return code != 0 ? code : cp866;
}

// A control character: Enter, Tab, Backspace (BS or DEL), Esc, or Ctrl with a letter.
static uint16_t control_key(unsigned char c)
{
    if (c == 0x0D) return code_of(usage_enter, 0);
    if (c == 0x0A) return code_of(usage_enter, key_ctrl);
    if (c == 0x09) return code_of(usage_tab, 0);
    if (c == 0x08 || c == 0x7F) return code_of(usage_backspace, 0);
    if (c == 0x1B) return code_of(usage_esc, 0);
    if (c >= 0x01 && c <= 0x1A) return code_of(0x04 + c - 1, key_ctrl);
    return 0;
}

// The keypad in application mode: SS3 p-y are 0-9, j k m n o are * + - . /.
static uint16_t keypad_key(char f)
{
    static const char keys[] = "jkmnopqrstuvwxy";
    static const char text[] = "*+-./0123456789";
    static const uint8_t usages[] = {0x55, 0x57, 0x56, 0x63, 0x54, usage_keypad_0, usage_keypad_1, 0x5A, 0x5B,
                                     0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61};
    const char* at = std::strchr(keys, f);
    if (f == 0 || at == nullptr) return 0;
    char character[2] = {text[at - keys], 0};
    return bios_key_code(usages[at - keys], 0, character);
}

// The modifiers of a sequence's parameter (1 + Shift 1, Alt 2, Ctrl 4).
static int modifiers_of(int parameter)
{
    int bits = parameter > 1 ? parameter - 1 : 0;
    return (bits & 1 ? key_shift : 0) | (bits & 2 ? key_alt : 0) | (bits & 4 ? key_ctrl : 0);
}

// The key of a final letter after CSI or SS3 (A-D arrows, H F, P-S F1-F4,
// keypad in application mode); 0 for none.
static int usage_of_final(char final)
{
    switch (final) {
    case 'A': return usage_up;
    case 'B': return usage_down;
    case 'C': return usage_right;
    case 'D': return usage_left;
    case 'H': return usage_home;
    case 'F': return usage_end;
    case 'P': case 'Q': case 'R': case 'S': return usage_f1 + (final - 'P');
    case 'M': return usage_keypad_enter;
    default: return 0;
    }
}

// The key of CSI n ~.
static int usage_of_tilde(int n)
{
    static const struct { int n, usage; } table[] = {
        {1, usage_home}, {2, usage_insert}, {3, usage_delete}, {4, usage_end}, {5, usage_pgup}, {6, usage_pgdn},
        {7, usage_home}, {8, usage_end}, {11, usage_f1}, {12, usage_f1 + 1}, {13, usage_f1 + 2}, {14, usage_f1 + 3},
        {15, usage_f1 + 4}, {17, usage_f1 + 5}, {18, usage_f1 + 6}, {19, usage_f1 + 7}, {20, usage_f1 + 8},
        {21, usage_f1 + 9},
    };
    for (const auto& t : table)
        if (t.n == n) return t.usage;
    return 0;
}

// The end of a sequence starting with ESC at bytes[0]: its length, 0 when the
// bytes end before it does. *key gets its key (0: none, such as an answer or
// an unknown sequence), *paste the paste's start (1) or end (-1), *moused
// whether it was a mouse report (into *mouse).
static int sequence(const char* b, int length, uint16_t* key, int* paste, terminal_mouse* mouse, bool* moused)
{
    *key = 0;
    *paste = 0;
    *moused = false;
    if (length < 2) return 0;
    char kind = b[1];
    if (kind == 'O') {                        // SS3: one letter
        if (length < 3) return 0;
        char f = b[2];
        *key = keypad_key(f);
        if (*key == 0) *key = code_of(usage_of_final(f), 0);
        return 3;
    }
    if (kind == '_' || kind == 'P' || kind == ']') { // a string (an answer): to ST or BEL
        for (int k = 2; k < length; k++) {
            if (b[k] == '\007') return k + 1;
            if (b[k] == '\033' && k + 1 < length) return b[k + 1] == '\\' ? k + 2 : k;
        }
        return 0;
    }
    // Esc and a character typed close together (a link delivers keys in
    // bursts) are those two keys: no key of the editor's needs Alt.
    if (kind != '[') {
        *key = control_key(0x1B);
        return 1;
    }
    // CSI: parameters and intermediates, then a final byte 0x40-0x7E.
    int k = 2;
    if (k < length && b[2] == '[') {          // the Linux console's F1-F5: CSI [ A-E
        if (length < 4) return 0;
        *key = b[3] >= 'A' && b[3] <= 'E' ? code_of(usage_f1 + b[3] - 'A', 0) : 0;
        return 4;
    }
    int parameters[4] = {0, 0, 0, 0}, n = 0;
    bool private_marker = false;
    bool mouse_marker = k < length && b[k] == '<'; // SGR mouse reports begin CSI <
    for (; k < length; k++) {
        unsigned char c = static_cast<unsigned char>(b[k]);
        if (c >= '0' && c <= '9') {
            if (n < 4 && parameters[n] < 10000) parameters[n] = parameters[n] * 10 + (c - '0');
        } else if (c == ';') {
            n++;
        } else if (c == '?' || c == '<' || c == '>' || c == '=') {
            private_marker = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            break;
        } else if (c < 0x20 || c > 0x7E) {
            return k;                         // not a sequence after all: stop before the byte
        }
    }
    if (k == length) return 0;
    char final = b[k];
    if (mouse_marker && n == 2 && (final == 'M' || final == 'm')) {
        *moused = true;
        *mouse = {parameters[0], parameters[1], parameters[2], final == 'M'};
        return k + 1;
    }
    if (private_marker) return k + 1;         // an answer to a question
    int modifiers = modifiers_of(parameters[1]);
    if (final == '~') {
        if (parameters[0] == 200) *paste = 1;
        else if (parameters[0] == 201) *paste = -1;
        else *key = code_of(usage_of_tilde(parameters[0]), modifiers);
    } else if (final == 'Z') {
        *key = code_of(usage_tab, key_shift);
    } else {
        *key = code_of(usage_of_final(final), modifiers);
    }
    return k + 1;
}

// One pasted character: line ends are Enter, a CR LF one Enter.
static uint16_t pasted_key(unsigned char c, uint16_t text)
{
    bool lf_after_cr = c == 0x0A && after_paste_cr;
    after_paste_cr = c == 0x0D;
    if (lf_after_cr) return 0;
    if (c == 0x0A || c == 0x0D) return code_of(usage_enter, 0);
    return text;
}

int terminal_keys(const char* bytes, int length, terminal_charset charset, bool at_end, uint16_t* keys, int room,
                  int* count, terminal_mouse* mouse, bool* moused)
{
    *count = 0;
    if (moused) *moused = false;
    int at = 0;
    while (at < length) {
        const char* b = bytes + at;
        int rest = length - at;
        unsigned char c = static_cast<unsigned char>(b[0]);
        uint16_t key = 0;
        int used = 1;
        if (c == 0x1B) {
            int paste;
            bool report;
            terminal_mouse m;
            used = sequence(b, rest, &key, &paste, &m, &report);
            if (report && mouse && !in_paste) {
                *mouse = m;
                *moused = true;
                return at + used;             // what follows waits until the report is read
            }
            if (used == 0 && !at_end) break;  // perhaps more of it to come
            if (used == 0) {                  // Esc alone, then what followed it
                used = 1;
                key = in_paste ? 0 : control_key(c);
            }
            if (paste != 0) {
                in_paste = paste > 0;
                after_paste_cr = false;
            } else if (in_paste) {
                key = 0;                      // no sequence is typed by a paste
            }
        } else if (c < 0x20 || c == 0x7F) {
            key = in_paste ? pasted_key(c, control_key(c)) : control_key(c);
        } else {
            int character = charset_character(charset, b, rest, &used);
            if (character == -2 && !at_end) break;
            if (character == -2) used = rest;
            key = character >= 0 ? text_key(static_cast<uint8_t>(character)) : 0;
            if (in_paste) key = pasted_key(c, key);
        }
        if (!put_key(key, keys, room, count)) break;
        at += used;
    }
    return at;
}

bool terminal_keys_pasting()
{
    return in_paste;
}

void terminal_keys_reset()
{
    in_paste = false;
    after_paste_cr = false;
    pressed_before = false;
}

// ---- The mouse -------------------------------------------------------------------------------

// The page pixel a report's place lands on; false when off the page. A
// report's cell times a cell's pixels can pass an int's range.
static bool page_pixel(const terminal_mouse& r, const mouse_place& w, int* x, int* y)
{
    if (w.picture) {
        const picture_place& p = w.place;
        long long tx = w.pixels ? r.x - 1 : (r.x - 1LL) * p.cell_w + p.cell_w / 2;
        long long ty = w.pixels ? r.y - 1 : (r.y - 1LL) * p.cell_h + p.cell_h / 2;
        if (p.factor_x <= 0 || p.factor_y <= 0 || tx < p.left || ty < p.top) return false;
        long long page_x = (tx - p.left) / p.factor_x, page_y = (ty - p.top) / p.factor_y;
        if (page_x >= screen_width || page_y >= screen_height) return false;
        *x = static_cast<int>(page_x);
        *y = static_cast<int>(page_y);
        return true;
    }
    int column = r.x - 1 - w.origin_column, row = r.y - 1 - w.origin_row;
    if (column < 0 || column >= text_columns || row < 0 || row >= w.row_count) return false;
    *x = 8 * column + 4;                      // the middle of the cell's glyph
    *y = w.row_lines[row] + 4;
    return true;
}

bool terminal_mouse_event(const terminal_mouse& report, const mouse_place& where, uint32_t ms, window_event* event)
{
    constexpr int motion = 32, wheel = 64;
    if (!report.press || (report.button & motion)) return false;
    if (report.button & wheel) {
        int direction = report.button & 3;    // 0 up, 1 down; 2 and 3 sideways
        if (direction > 1) return false;
        *event = {event_wheel, 0, 0, 0, direction == 0 ? 1 : -1, false};
        return true;
    }
    int x, y;
    if ((report.button & 3) != 0 || !page_pixel(report, where, &x, &y)) return false;
    bool again = pressed_before && ms - last_press_ms <= static_cast<uint32_t>(double_click_milliseconds) &&
                 std::abs(x - last_press_x) <= double_click_distance &&
                 std::abs(y - last_press_y) <= double_click_distance;
    last_clicks = again ? last_clicks + 1 : 1;
    pressed_before = true;
    last_press_ms = ms;
    last_press_x = x;
    last_press_y = y;
    *event = {event_click, x, y, last_clicks, 0, false};
    return true;
}
