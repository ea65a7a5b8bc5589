// The CP866 conversion of the program's texts: every byte of the code page
// through UTF-8 and back, literal texts to their bytes, malformed UTF-8; texts
// of a terminal's character set as CP866, strictly and as a name is shown.
#include "machine/cp866.h"

#include <gtest/gtest.h>

#include "machine/charsets.h"

#include <cstddef>
#include <set>
#include <string>

// The conversion happens while compiling.
static_assert(cp866_length<"ПУНКТ">() == 5);
static_assert(cp866_bytes<"Ёё">[0] == '\xF0' && cp866_bytes<"Ёё">[1] == '\xF1' && cp866_bytes<"Ёё">[2] == 0);

TEST(Cp866, EveryByteRoundTripsThroughUtf8)
{
    std::set<long> code_points;
    for (int b = 0; b < 256; b++) {
        char utf8[4] = {};
        int n = utf8_from_cp866(static_cast<unsigned char>(b), utf8);
        std::size_t at = 0;
        long c = utf8_next(utf8, n, &at);
        EXPECT_EQ(at, static_cast<std::size_t>(n)) << "byte " << b;
        EXPECT_EQ(c, static_cast<long>(cp866_unicode[b])) << "byte " << b;
        EXPECT_EQ(cp866_from_unicode(static_cast<char32_t>(c)), b) << "byte " << b;
        // ASCII stays one byte, letters take two, the box drawing three.
        EXPECT_EQ(n, c < 0x80 ? 1 : c < 0x800 ? 2 : 3) << "byte " << b;
        code_points.insert(c);
    }
    EXPECT_EQ(code_points.size(), 256u);
}

TEST(Cp866, BytesOfTheCodePage)
{
    const struct { unsigned char byte; const char* utf8; } cases[] = {
        {0x07, "\a"},           {0x41, "A"},            {0x7F, "\x7F"},
        {0x80, "А"},            {0x8F, "П"},            {0x90, "Р"},
        {0x9F, "Я"},            {0xA0, "а"},            {0xAF, "п"},
        {0xB0, "░"},            {0xB3, "│"},            {0xBA, "║"},
        {0xC9, "╔"},            {0xCD, "═"},            {0xDB, "█"},
        {0xE0, "р"},            {0xEF, "я"},            {0xF0, "Ё"},
        {0xF1, "ё"},            {0xF8, "°"},            {0xFC, "№"},
        {0xFF, "\u00A0"},
    };
    for (const auto& k : cases) {
        char utf8[4] = {};
        int n = utf8_from_cp866(k.byte, utf8);
        EXPECT_EQ(std::string(utf8, n), k.utf8) << "byte " << int(k.byte);
    }
}

TEST(Cp866, LiteralTextsGiveTheirBytes)
{
    const struct { const char* converted; const char* bytes; } cases[] = {
        {"ПУНКТ 09"_cp866, "\x8F\x93\x8D\x8A\x92\x20\x30\x39"},
        {"Этот ключ"_cp866, "\x9D\xE2\xAE\xE2\x20\xAA\xAB\xEE\xE7"},
        {"г/см^3"_cp866, "\xA3\x2F\xE1\xAC\x5E\x33"},
        {"╔═╗║╚╝"_cp866, "\xC9\xCD\xBB\xBA\xC8\xBC"},
        {"\n ИМЯ\a"_cp866, "\x0A\x20\x88\x8C\x9F\x07"},
        {" "_cp866, " "},
        {""_cp866, ""},
    };
    for (const auto& k : cases) EXPECT_EQ(std::string(k.converted), k.bytes);
}

TEST(Cp866, LookalikeLettersStayApart)
{
    // Latin letters stay ASCII; their Cyrillic twins take the code page's bytes.
    EXPECT_EQ(std::string("MAXK"_cp866), "MAXK");
    EXPECT_EQ(std::string("МАХК"_cp866), "\x8C\x80\x95\x8A");
}

TEST(Cp866, CharactersOutsideTheCodePage)
{
    for (char32_t c : {U'€', U'Ѕ', U'ß', U'\u2014', U'\U0001F600', char32_t(0x110000)})
        EXPECT_EQ(cp866_from_unicode(c), -1) << "U+" << std::hex << static_cast<long>(c);
}

TEST(Cp866, MalformedUtf8GivesMinusOneAndMovesOneByte)
{
    const struct { const char* text; std::size_t size; const char* what; } cases[] = {
        {"\x80", 1, "a continuation byte without a lead"},
        {"\xBF" "A", 2, "another continuation byte"},
        {"\xD0", 1, "a two-byte sequence cut off"},
        {"\xD0" "A", 2, "a lead followed by ASCII"},
        {"\xE2\x96", 2, "a three-byte sequence cut off"},
        {"\xE2" "A\x91", 3, "a three-byte sequence broken in the middle"},
        {"\xF0\x9F\x98", 3, "a four-byte sequence cut off"},
        {"\xF8\x80\x80\x80\x80", 5, "a five-byte lead"},
        {"\xFF", 1, "a byte UTF-8 never uses"},
        {"\xC1\x81", 2, "A in two bytes (overlong)"},
        {"\xE0\x81\x81", 3, "A in three bytes (overlong)"},
        {"\xF0\x80\x90\x90", 4, "U+0410 in four bytes (overlong)"},
    };
    for (const auto& k : cases) {
        std::size_t at = 0;
        EXPECT_EQ(utf8_next(k.text, k.size, &at), -1) << k.what;
        EXPECT_EQ(at, 1u) << k.what;
    }
}

TEST(Cp866, WellFormedUtf8Decodes)
{
    const struct { const char* text; std::size_t size; long code_point; } cases[] = {
        {"A", 1, 0x41},
        {"\xD0\x90", 2, 0x410},          // А
        {"\xE2\x95\x94", 3, 0x2554},     // ╔
        {"\xF0\x9F\x98\x80", 4, 0x1F600}, // a code point beyond the code page still decodes
    };
    for (const auto& k : cases) {
        std::size_t at = 0;
        EXPECT_EQ(utf8_next(k.text, k.size, &at), k.code_point) << k.text;
        EXPECT_EQ(at, k.size) << k.text;
    }

    // A text walks character by character.
    const char* text = "Ё2╗";
    std::size_t at = 0;
    EXPECT_EQ(utf8_next(text, 6, &at), 0x401);
    EXPECT_EQ(utf8_next(text, 6, &at), '2');
    EXPECT_EQ(utf8_next(text, 6, &at), 0x2557);
    EXPECT_EQ(at, 6u);
}

// A whole text in a character set as CP866: strictly (-1 for a character the
// code page lacks or a cut one), or as a name on the screen, where those and
// control characters are '?'.
TEST(Cp866, TextsOfACharacterSetStrictlyAndAsShown)
{
    const struct {
        terminal_charset charset;
        std::string text;
        std::string strict; // "-1": refused
        std::string shown;
    } cases[] = {
        {charset_utf8, "data.dat", "data.dat", "data.dat"},
        {charset_utf8, "сталь.dat", "сталь.dat"_cp866, "сталь.dat"_cp866},
        {charset_utf8, "a\x01" "b\x7F", "a\x01" "b\x7F", "a?b?"},
        {charset_utf8, "a€b", "-1", "a?b"},
        {charset_utf8, "ab\xD1", "-1", "ab?"},
        {charset_utf8, "\xFFz", "-1", "?z"},
        {charset_koi8r, "\xD3\xD4", "ст"_cp866, "ст"_cp866},
        {charset_cp1251, "\xF1\xF2\x98", "-1", "ст?"_cp866},
        {charset_cp866, "\xE1\xE2\x0A", "\xE1\xE2\x0A", "\xE1\xE2?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64];
        int n = cp866_from_text(c.text.data(), static_cast<int>(c.text.size()), c.charset, out);
        EXPECT_EQ(c.strict, n < 0 ? std::string("-1") : std::string(out, n));
        n = cp866_shown(c.text.data(), static_cast<int>(c.text.size()), c.charset, out);
        EXPECT_EQ(c.shown, std::string(out, n));
        EXPECT_EQ(0, out[n]);
    }
}

