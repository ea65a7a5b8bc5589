// Code page 866, the DOS Cyrillic code page every text of the program is in.
// Texts are written as UTF-8 in the source and become CP866 bytes at compile
// time ("ПУНКТ"_cp866); a character CP866 lacks stops the build.
#pragma once

#include <array>
#include <cstddef>

// Unicode of each CP866 byte. The lower half is ASCII, control codes included
// (the program's texts use LF and BEL as the DOS console did).
inline constexpr char32_t cp866_unicode[256] = {
//  x0      x1      x2      x3      x4      x5      x6      x7      x8      x9      xA      xB      xC      xD      xE      xF
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F, // 0x
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, 0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F, // 1x
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 2x
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 3x
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 4x
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 5x
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 6x
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F, // 7x
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 8x А–П
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 9x Р–Я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // Ax а–п
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // Bx ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // Cx └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // Dx ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // Ex р–я
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0, // Fx Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ nbsp
};

// The CP866 byte of a Unicode character, or -1 when the code page lacks it.
constexpr int cp866_from_unicode(char32_t c)
{
    for (int b = 0; b < 256; b++)
        if (cp866_unicode[b] == c) return b;
    return -1;
}

// Decodes the UTF-8 sequence at s[*at] of a text of n bytes and moves *at past
// it; a malformed or cut-off sequence gives -1 and moves one byte on.
constexpr long utf8_next(const char* s, std::size_t n, std::size_t* at)
{
    unsigned char lead = static_cast<unsigned char>(s[*at]);
    int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || *at + more >= n) { (*at)++; return -1; }
    long c = more == 0 ? lead : lead & (0x3F >> more);
    for (int i = 1; i <= more; i++) {
        unsigned char next = static_cast<unsigned char>(s[*at + i]);
        if ((next & 0xC0) != 0x80) { (*at)++; return -1; }
        c = c << 6 | (next & 0x3F);
    }
    // An overlong form (a character in more bytes than it needs) is malformed too.
    constexpr long least[4] = {0, 0x80, 0x800, 0x10000};
    if (c < least[more]) { (*at)++; return -1; }
    *at += more + 1;
    return c;
}

// Encodes one character of the basic plane as UTF-8 into out (at least 3 bytes); returns the length.
constexpr int utf8_from_bmp(char32_t c, char* out)
{
    if (c < 0x80) { out[0] = static_cast<char>(c); return 1; }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | c >> 12);
    out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

// Encodes one CP866 byte as UTF-8 into out (at least 3 bytes); returns the length.
constexpr int utf8_from_cp866(unsigned char b, char* out)
{
    return utf8_from_bmp(cp866_unicode[b], out);
}

// Encodes any character as UTF-8 into out (at least 4 bytes); returns the length.
constexpr int utf8_from_unicode(char32_t c, char* out)
{
    if (c < 0x10000) return utf8_from_bmp(c, out);
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// A string literal as a template argument, so that its conversion is a constant.
template <std::size_t N>
struct utf8_literal {
    char text[N];
    constexpr utf8_literal(const char (&s)[N])
    {
        for (std::size_t i = 0; i < N; i++) text[i] = s[i];
    }
};

// Number of CP866 bytes of a UTF-8 text; fails to compile on a character CP866 lacks.
template <utf8_literal S>
consteval std::size_t cp866_length()
{
    std::size_t n = 0;
    for (std::size_t at = 0; at < sizeof(S.text) - 1; n++) {
        long c = utf8_next(S.text, sizeof(S.text) - 1, &at);
        if (c < 0) throw "malformed UTF-8 in a text";
        if (cp866_from_unicode(static_cast<char32_t>(c)) < 0) throw "a character that code page 866 lacks";
    }
    return n;
}

// The NUL-terminated CP866 bytes of a UTF-8 text, in static storage.
template <utf8_literal S>
inline constexpr std::array<char, cp866_length<S>() + 1> cp866_bytes = [] {
    std::array<char, cp866_length<S>() + 1> bytes{};
    std::size_t n = 0;
    for (std::size_t at = 0; at < sizeof(S.text) - 1; n++)
        bytes[n] = static_cast<char>(cp866_from_unicode(static_cast<char32_t>(utf8_next(S.text, sizeof(S.text) - 1, &at))));
    return bytes;
}();

template <utf8_literal S>
constexpr const char* operator""_cp866()
{
    return cp866_bytes<S>.data();
}
