// The character sets a terminal may speak besides CP866: the upper halves of
// KOI8-R and CP1251 as Unicode, beside machine/cp866.h's CP866, and the
// conversions through them, one character at a time and whole texts.
#include "machine/charsets.h"

#include <cstring>

#include "machine/cp866.h"
#include "machine/graphics.h"

// Unicode of the upper half of each set (the lower half is ASCII); 0 where the
// set has no character.
static constexpr char32_t koi8r_upper[128] = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,
    0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248, 0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,
    0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,
    0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
    0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412, 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};
// Indexed by byte less 0x80, as the set above. Its one hole is index 24, byte 0x98, which
// charset_character refuses.
static constexpr char32_t cp1251_upper[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

static const char32_t* upper_half(terminal_charset charset)
{
    // Every set but KOI8-R gets the CP1251 table here, so callers must deal with UTF-8 and CP866
    // before they ask.
    return charset == charset_koi8r ? koi8r_upper : cp1251_upper;
}

// Box drawing (U+2500-U+257F) and the shades (U+2580-U+259F) in ASCII.
static char ascii_likeness(char32_t c)
{
    // The straight lines, single and double, go before the range test below, which would turn them
    // into '+' as it does corners and crossings.
    if (c == 0x2500 || c == 0x2550) return c == 0x2550 ? '=' : '-';
    if (c == 0x2502 || c == 0x2551) return '|';
    if (c >= 0x2500 && c < 0x2580) return '+';
    if (c >= 0x2580 && c < 0x25A0) return '#';
    return '?';
}

int charset_bytes(terminal_charset charset, uint8_t cp866, char* out)
{
    if (charset == charset_utf8) return utf8_from_cp866(cp866, out);
    // ASCII is the same byte in each of these sets, control codes included, so only the upper half
    // needs a search.
    if (charset == charset_cp866 || cp866 < 0x80) {
        out[0] = static_cast<char>(cp866);
        return 1;
    }
    // Goes through Unicode: 0x80 is U+0410, found at index 97 of the KOI8-R table, so byte 0xE1;
    // in CP1251 it is at index 64, so 0xC0. No upper CP866 byte maps to 0, so a hole in a table
    // cannot match.
    char32_t c = cp866_unicode[cp866];
    const char32_t* upper = upper_half(charset);
    for (int b = 0; b < 128; b++)
        if (upper[b] == c) {
            out[0] = static_cast<char>(0x80 + b);
            return 1;
        }
    // CP1251 has no box drawing: 0xC4 (U+2500) goes out as '-'.
    out[0] = ascii_likeness(c);
    return 1;
}

int charset_character(terminal_charset charset, const char* bytes, int length, int* used)
{
    // Read before length is looked at, so the caller must pass at least one byte.
    unsigned char lead = static_cast<unsigned char>(bytes[0]);
    *used = 1;
    if (charset == charset_cp866 || lead < 0x80) return lead;
    if (charset != charset_utf8) {
        char32_t c = upper_half(charset)[lead - 0x80];
        return c == 0 ? -1 : cp866_from_unicode(c);
    }
    // A stray continuation byte or an impossible lead also gives 0 here; it passes on to
    // utf8_next, which refuses it and takes one byte.
    int more = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
    if (more > 0 && length <= more) {
        // A wrong byte among those present means that no further input can complete the character:
        // E2 41 is malformed at once, and with *used still 1 the 41 is read next as 'A'. E2 94
        // alone may still be completed, hence -2.
        for (int k = 1; k < length; k++)
            if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return -1;
        return -2;
    }
    std::size_t at = 0;
    // Moves at least one byte on even when it fails; a well-formed character that CP866 lacks is
    // passed whole, so E2 82 AC gives -1 with *used 3.
    long c = utf8_next(bytes, static_cast<std::size_t>(length), &at);
    *used = static_cast<int>(at);
    return c < 0 ? -1 : cp866_from_unicode(static_cast<char32_t>(c));
}

int text_from_cp866(const char* cp866, int length, terminal_charset charset, char* out)
{
    int n = 0;
    for (int k = 0; k < length; k++) n += charset_bytes(charset, static_cast<uint8_t>(cp866[k]), out + n);
    return n;
}

// text in charset as CP866 into out, NUL-terminated: a character CP866
// lacks fails it (-1), or with shown, it and any control character are '?'.
static int cp866_of(const char* text, int length, terminal_charset charset, bool shown, char* out)
{
    int n = 0;
    // Each turn takes at least one byte and writes one, so the loop ends and out never needs more
    // than length + 1.
    for (int at = 0, used; at < length; at += used) {
        int character = charset_character(charset, text + at, length - at, &used);
        if (character < 0 && !shown) return -1;
        // The negative results are below 0x20 too, so one test covers them and the control
        // characters. A sequence cut off at the end gives a '?' for each byte, as -2 leaves used
        // at 1.
        out[n++] = static_cast<char>(shown && (character < 0x20 || character == 0x7F) ? '?' : character);
    }
    out[n] = 0;
    return n;
}

int cp866_from_text(const char* text, int length, terminal_charset charset, char* out)
{
    return cp866_of(text, length, charset, false, out);
}

int cp866_shown(const char* text, int length, terminal_charset charset, char* out)
{
    return cp866_of(text, length, charset, true, out);
}

// Found in the font itself, once: which letters look alike is the font's.
static uint8_t twins[256];

static bool is_latin(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static bool is_cyrillic(int c)
{
    // The gap between the ranges holds the shades and box drawing; the letters from 0xF2 on are
    // not counted.
    return (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF1); // А-п, р-я, Ё ё
}

static void find_twins()
{
    for (int c = 0; c < 256; c++) {
        twins[c] = static_cast<uint8_t>(c);
        // Only Latin letters enter the loop, and it stops at the first match, so the lowest
        // Cyrillic code wins.
        for (int other = 0x80; is_latin(c) && other < 256 && twins[c] == c; other++)
            if (is_cyrillic(other) && std::memcmp(font_glyphs[c], font_glyphs[other], 8) == 0)
                twins[c] = static_cast<uint8_t>(other);
    }
}

uint8_t cyrillic_twin(uint8_t c)
{
    // The zeros a static array starts with mark the table as not yet built.
    if (twins['A'] == 0) find_twins(); // 'A' is itself or a Cyrillic letter once found
    return twins[c];
}
