// Fuzzing the edit box's typing field: any key sequence leaves a text of the
// form the filter allows, Enter gives a finite double equal to the conversion
// of that text on both arithmetic paths, Esc gives the old value bit for bit,
// and the window's close ends the entry as Enter would (nothing typed: old).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/extended_float.h"
#include "data/typed_number.h"
#include "editor/number_entry.h"
#include "machine/keys.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "screen/layout.h"

constexpr int key_limit = 4096;        // keys one input may press
constexpr int text_limit = 37;         // characters the field holds

static uint16_t keys[key_limit + 1];   // the keys of one input, Enter appended
static int key_count;                  // how many of keys hold

[[noreturn]] static void fail(const char* what)
{
    std::fprintf(stderr, "number entry: %s; text \"%.40s\"\n", what, entry_text);
    std::abort();
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// An optional minus, digits with at most one point, then optionally E (never
// first), an optional minus and digits; at most 37 characters, zeros after.
static bool text_has_allowed_form()
{
    int n = 0;
    while (n < 40 && entry_text[n] != 0) n++;
    if (n > text_limit) return false;
    for (int k = n; k < 40; k++)
        if (entry_text[k] != 0) return false;
    int at = 0;
    if (entry_text[at] == '-') at++;
    bool point = false;
    for (; is_digit(entry_text[at]) || (entry_text[at] == '.' && !point); at++)
        if (entry_text[at] == '.') point = true;
    if (entry_text[at] == 'E') {
        if (at == 0) return false;
        at++;
        if (entry_text[at] == '-') at++;
        while (is_digit(entry_text[at])) at++;
    }
    return at == n;
}

// The input as keys: a byte is a character key; a zero byte and the next one
// are a key without a character, given by its scan code.
static void decode_keys(const uint8_t* data, size_t size)
{
    key_count = 0;
    for (size_t at = 0; at < size && key_count < key_limit; at++) {
        if (data[at] != 0 || at + 1 == size) keys[key_count++] = data[at];
        else keys[key_count++] = static_cast<uint16_t>(data[++at] << 8);
    }
    keys[key_count++] = char_enter; // Enter's character alone: the field reads characters only
}

// The character getch gave last for the key read last.
static int ending_character()
{
    int taken = key_count - headless_keys_pending();
    uint16_t key = keys[taken - 1];
    return key_character(key) != 0 ? key_character(key) : key >> 8;
}

static double convert_on_path(bool software)
{
    bool saved = extended_in_software;
    extended_in_software = software;
    double value = convert_number_text(entry_text);
    extended_in_software = saved;
    return value;
}

static void check_conversion(double result)
{
    if (!std::isfinite(result)) fail("the value is not finite");
    if (std::bit_cast<uint64_t>(result) != std::bit_cast<uint64_t>(convert_number_text(entry_text)))
        fail("the entry's value is not the conversion of its text");
    if (!long_double_is_x87) return;
    if (std::bit_cast<uint64_t>(convert_on_path(true)) != std::bit_cast<uint64_t>(convert_on_path(false)))
        fail("software and x87 arithmetic give different bits");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first eight bytes are the old value, NaN payloads included; the
    // ninth picks the visible row, which moves the field up or down.
    uint64_t old_bits = 0x7FF4000000C0FFEEu;
    int8_t row = 0;
    if (size >= 9) {
        std::memcpy(&old_bits, data, 8);
        row = static_cast<int8_t>(data[8] % 10);
        data += 9;
        size -= 9;
    }
    column_state[0] = start_cursor[0];
    column_state[0].row = row;
    double old = std::bit_cast<double>(old_bits);
    headless_reset();
    current_column = 0;
    open_graphics();
    decode_keys(data, size);
    for (int k = 0; k < key_count; k++) headless_type(&keys[k], 1);
    double result = 0;
    bool ended = true;
    try {
        result = read_number(old);
    } catch (headless_out_of_keys) {
        ended = false; // only refused keys and Enter on an empty field
    }
    if (!text_has_allowed_form()) fail("the text is not of the allowed form");
    if (!ended) {
        if (entry_text[0] != 0) fail("Enter with a text did not end the entry");
        return 0;
    }
    int last = ending_character();
    uint16_t last_key = keys[key_count - headless_keys_pending() - 1];
    if (closed_while_typing != (last_key == key_close)) fail("the close was not told apart from the other keys");
    if (last_key == key_close) {
        if (entry_text[0] != 0) check_conversion(result);
        else if (std::bit_cast<uint64_t>(result) != old_bits) fail("a close with nothing typed did not keep the old value");
    } else if (last == char_esc) {
        if (std::bit_cast<uint64_t>(result) != old_bits) fail("Esc did not give back the old value");
    } else if (last == char_enter) {
        check_conversion(result);
    } else {
        fail("the entry ended on a key other than Enter, Esc and the close");
    }
    return 0;
}
