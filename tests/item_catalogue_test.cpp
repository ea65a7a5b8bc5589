// The item catalogue as the screen relies on it: lengths, how texts are shared,
// the filler help and its exceptions, and which letters are Latin among the
// Cyrillic ones; and the names as a person types them.
#include "data/item_catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "data/item_names.h"
#include "data/parameter_set.h"
#include "machine/charsets.h"
#include "machine/cp866.h"

namespace {

const std::string filler_item_tail = "er aerjhbaer maesjhdbam erfjhbead sdch fd  xfghn gfxn gfn  dd ------";
const std::string filler_column_tail = "fbv         fbh            qerthg     qrdfvzdf afd HJJJJJJOOO988999";
const std::string filler_line_2 = std::string(49, '-') + "=-==-==--===-===-==-=999999";
const std::string filler_line_3 = std::string(49, '=') + "87ew84687387736487612887888";
const std::string dash_line(76, '-');

// One text of the catalogue and where it is shown.
struct placed_text {
    // Column and item count from 0, as in the catalogue's arrays; the names section further down
    // prints places counted from 1.
    int column;
    int item;
    int line; // help line 0-3, or -1 for the item's name
    std::string text;
};

// Walks the columns in order and the items in order within each. DistinctTexts depends on this
// when it expects the first of two equal names to be item 4 and the second item 5.
std::vector<placed_text> all_names()
{
    std::vector<placed_text> names;
    for (int c = 0; c < column_count; c++)
        for (int i = 0; i < item_counts[c]; i++) names.push_back({c, i, -1, item_names[c][i]});
    return names;
}

// Takes four lines from each item, so 167 items give the 668 entries that DistinctTexts counts.
std::vector<placed_text> all_help_lines()
{
    std::vector<placed_text> lines;
    for (int c = 0; c < column_count; c++)
        for (int i = 0; i < item_counts[c]; i++)
            for (int k = 0; k < 4; k++) lines.push_back({c, i, k, item_help[c][i][k]});
    return lines;
}

// Builds the label that failure messages carry, with the numbers counted from 0. A line of -1
// means a name, or a column title where the item is -1 too.
std::string where(const placed_text& t)
{
    char label[64];
    std::snprintf(label, sizeof label, "column %d item %d line %d", t.column, t.item, t.line);
    return label;
}

bool has_filler_help(int column, int item)
{
    // Covers items 8-59 of column 0, 1-59 of column 1 and 6-25 of column 2: 52 + 59 + 20 = 131
    // items. The other 36 have help of their own. Change these ranges together with the sum at the
    // end of FillerHelpNumbersItemAndColumn.
    return (column == 0 && item >= 8) || (column == 1 && item >= 1) || (column == 2 && item >= 6 && item <= 25);
}

// The ASCII letters of a text in their order; CP866 shares its Latin letters with ASCII.
std::string latin_letters(const std::string& text)
{
    std::string letters;
    for (char ch : text)
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) letters += ch;
    return letters;
}

// Reports any byte of 0x80 or more, so CP866 box-drawing characters would count too;
// EveryByteIsPrintableAsciiOrCyrillic is what rules those out of the catalogue.
bool has_cyrillic(const std::string& text)
{
    // Where char is signed, a CP866 letter is negative and would never reach 0x80 without the
    // cast.
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) return true;
    return false;
}

bool starts_with(const std::string& text, const char* head)
{
    // With start position 0, rfind can match only at the very beginning, so it does not search the
    // rest of the text.
    return text.rfind(head, 0) == 0;
}

} // namespace

TEST(ItemCatalogue, ColumnTitles)
{
    // The _cp866 literals hold one byte per letter, so each length is also the number of
    // characters on the screen: 8 + 1 + 6 = 15 for the first title.
    const struct { const char* title; std::size_t length; } expected[4] = {
        {"ИСХОДНЫЕ ДАННЫЕ"_cp866, 15},
        {"ГРАНИЧНЫЕ УСЛОВИЯ"_cp866, 17},
        {"ПАРАМЕТРЫ ПЕЧАТИ"_cp866, 16},
        {"УСЛОВИЯ РАСЧЕТА"_cp866, 15},
    };
    for (int c = 0; c < 4; c++) {
        // The std::string on one side makes this a comparison of contents; two plain char pointers
        // would be compared by address.
        EXPECT_EQ(std::string(column_titles[c]), expected[c].title) << "column " << c;
        EXPECT_EQ(std::string(column_titles[c]).size(), expected[c].length) << "column " << c;
    }
    // И С Х О Д Н Ы Е, blank, Д А Н Н Ы Е in CP866
    EXPECT_EQ(std::string(column_titles[0]),
              "\x88\x91\x95\x8E\x84\x8D\x9B\x85\x20\x84\x80\x8D\x8D\x9B\x85");
}

TEST(ItemCatalogue, EveryNameIs18CharactersButTheTwoShortOnes)
{
    for (const placed_text& n : all_names()) {
        if (n.column == 0 && n.item == 6)
            EXPECT_EQ(n.text, "ПЛОТНОСТЬ"_cp866);
        else if (n.column == 0 && n.item == 7)
            EXPECT_EQ(n.text, "ТЕПЛОЕМКОСТЬ"_cp866);
        else
            EXPECT_EQ(n.text.size(), 18u) << where(n) << " \"" << n.text << "\"";
    }
    EXPECT_EQ(std::string(item_names[0][6]).size(), 9u);
    EXPECT_EQ(std::string(item_names[0][7]).size(), 12u);
}

TEST(ItemCatalogue, EveryHelpLineIs76CharactersButTheShortOnes)
{
    // Keys are column, item and help line, all from 0. A line that is not listed must have exactly
    // 76 characters, so a shortened help text needs an entry here.
    const std::map<std::vector<int>, std::size_t> short_lines = {
        {{0, 4, 2}, 11}, {{0, 4, 3}, 1}, {{0, 6, 0}, 75}, {{0, 6, 3}, 1}, {{0, 7, 2}, 29},
        {{2, 0, 3}, 1},  {{2, 5, 0}, 75}, {{2, 29, 0}, 35}, {{2, 29, 2}, 35}, {{2, 29, 3}, 1},
    };
    for (const placed_text& h : all_help_lines()) {
        auto found = short_lines.find({h.column, h.item, h.line});
        std::size_t length = found == short_lines.end() ? 76 : found->second;
        EXPECT_EQ(h.text.size(), length) << where(h) << " \"" << h.text << "\"";
    }

    // Among the distinct texts: two of 75, two of 35, one each of 29, 11 and 1.
    std::set<std::string> distinct;
    // The set merges equal lines. The ten short places above hold only seven different texts,
    // because the four lines of length 1 are all the same single blank.
    for (const placed_text& h : all_help_lines()) distinct.insert(h.text);
    std::map<std::size_t, int> texts_of_length;
    for (const std::string& text : distinct)
        if (text.size() != 76) texts_of_length[text.size()]++;
    const std::map<std::size_t, int> expected = {{75, 2}, {35, 2}, {29, 1}, {11, 1}, {1, 1}};
    EXPECT_EQ(texts_of_length, expected);
}

TEST(ItemCatalogue, DistinctTexts)
{
    // Groups the places by text, so a name used twice shows up as one entry with two places, kept
    // in the order all_names gives them.
    std::map<std::string, std::vector<placed_text>> names;
    for (const placed_text& n : all_names()) names[n.text].push_back(n);
    // 60 + 60 + 30 + 17 items make 167; one shared name leaves 166 different ones.
    EXPECT_EQ(all_names().size(), 167u);
    EXPECT_EQ(names.size(), 166u);
    for (const auto& [text, places] : names) {
        if (places.size() == 1) continue;
        EXPECT_EQ(text, "ГРАДИЕНТ ПО ВЫБОРУ"_cp866);
        ASSERT_EQ(places.size(), 2u);
        EXPECT_EQ(places[0].column, 2);
        EXPECT_EQ(places[0].item, 4);
        EXPECT_EQ(places[1].column, 2);
        EXPECT_EQ(places[1].item, 5);
    }

    std::set<std::string> help;
    for (const placed_text& h : all_help_lines()) help.insert(h.text);
    EXPECT_EQ(all_help_lines().size(), 668u);
    EXPECT_EQ(help.size(), 139u);
}

TEST(ItemCatalogue, FillerHelpNumbersItemAndColumn)
{
    int checked = 0;
    for (int c = 0; c < column_count; c++) {
        for (int i = 0; i < item_counts[c]; i++) {
            if (!has_filler_help(c, i)) continue;
            // Numbers count from 1 and keep a leading zero: item 8 gives "09", item 59 gives "60".
            // Two digits are enough as long as a column has fewer than 100 items.
            const std::string number = {static_cast<char>('0' + (i + 1) / 10), static_cast<char>('0' + (i + 1) % 10)};
            std::string line_0 = "ПУНКТ "_cp866 + number + filler_item_tail;
            // Item 24 of the first two columns has a blank where the others have the tail's "e":
            // "ПУНКТ 24 r aer..." instead of "ПУНКТ 24er aer...". Dropping two characters of the
            // tail and adding " r" keeps the length at 76. Column 2 has the regular form.
            if (i == 23 && c < 2) line_0 = "ПУНКТ 24 r"_cp866 + filler_item_tail.substr(2);
            std::string line_1 = "СТОЛБЕЦ "_cp866 + std::to_string(c + 1) + filler_column_tail;
            // The comparisons below add no message of their own, so this trace is what tells which
            // item failed.
            SCOPED_TRACE("column " + std::to_string(c) + " item " + std::to_string(i));
            EXPECT_EQ(item_help[c][i][0], line_0);
            EXPECT_EQ(item_help[c][i][1], line_1);
            EXPECT_EQ(item_help[c][i][2], filler_line_2);
            EXPECT_EQ(item_help[c][i][3], filler_line_3);
            checked++;
        }
    }
    // Guards against a loop that passes because it skipped items: 60 - 8, 60 - 1 and 25 - 6 + 1
    // items must have been compared.
    EXPECT_EQ(checked, 52 + 59 + 20);
}

TEST(ItemCatalogue, FillerHelpOnlyWhereTheItemHasNothingToSay)
{
    for (const placed_text& h : all_help_lines()) {
        if (has_filler_help(h.column, h.item)) continue;
        EXPECT_FALSE(starts_with(h.text, "ПУНКТ "_cp866)) << where(h);
        EXPECT_FALSE(starts_with(h.text, "СТОЛБЕЦ "_cp866)) << where(h);
        EXPECT_NE(h.text, filler_line_2) << where(h);
    }
}

TEST(ItemCatalogue, FillerLinesWithinOwnHelp)
{
    // Item 5 of the first column: three blanks where filler lines 2 and 3 begin.
    EXPECT_EQ(item_help[0][5][2], "   " + filler_line_2.substr(3));
    EXPECT_EQ(item_help[0][5][3], "   " + filler_line_3.substr(3));
    EXPECT_EQ(item_help[0][7][3], filler_line_3);
}

TEST(ItemCatalogue, CalculationConditionsEndInDashLines)
{
    // Per item of the last column, the first line that is the dash line.
    const int first_dash_line[17] = {2, 3, 2, 1, 3, 2, 3, 3, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < item_counts[3]; i++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(item_help[3][i][k] == dash_line, k >= first_dash_line[i]) << "item " << i << " line " << k;
}

TEST(ItemCatalogue, HelpLinesSharedBetweenItems)
{
    const struct { int column, item, line, same_as_item; } shared[] = {
        {2, 3, 0, 2},
        {2, 2, 1, 1}, {2, 2, 2, 1}, {2, 2, 3, 1},
        {2, 3, 1, 1}, {2, 3, 2, 1}, {2, 3, 3, 1},
        {2, 5, 1, 4}, {2, 5, 2, 4}, {2, 5, 3, 4},
        {2, 27, 2, 26}, {2, 27, 3, 26},
        {2, 28, 0, 27}, {2, 28, 1, 27}, {2, 28, 2, 26}, {2, 28, 3, 26},
        {3, 6, 1, 4}, {3, 6, 2, 4}, {3, 6, 3, 4},
        {3, 7, 1, 4}, {3, 7, 2, 4}, {3, 7, 3, 4},
    };
    for (const auto& s : shared)
        EXPECT_EQ(std::string(item_help[s.column][s.item][s.line]), item_help[s.column][s.same_as_item][s.line])
            << "column " << s.column << " item " << s.item << " line " << s.line;

    // Line 0 of the two chosen gradients differs by one trailing blank only.
    EXPECT_EQ(std::string(item_help[2][5][0]) + " ", item_help[2][4][0]);
    EXPECT_EQ(std::string(item_names[2][4]), item_names[2][5]);
}

TEST(ItemCatalogue, OneBlankLineEndsShortHelp)
{
    std::set<std::vector<int>> blank;
    for (const placed_text& h : all_help_lines())
        if (h.text == " ") blank.insert({h.column, h.item, h.line});
    // Comparing whole sets catches a blank line that has gone as well as one that has appeared
    // elsewhere.
    const std::set<std::vector<int>> expected = {{0, 4, 3}, {0, 6, 3}, {2, 0, 3}, {2, 29, 3}};
    EXPECT_EQ(blank, expected);
}

TEST(ItemCatalogue, UnnamedPrintItemsMoveTheirHyphenRight)
{
    for (int i = 20; i <= 25; i++) {
        std::string name(18, ' ');
        // The hyphen stands at position 3 for item 20 and at position 8 for item 25. The six names
        // therefore differ only in the blanks around it, which matters for the name search tested
        // below.
        name[3 + i - 20] = '-';
        EXPECT_EQ(item_names[2][i], name) << "item " << i;
    }
}

TEST(ItemCatalogue, DoubleQuotesOnlyInTheHardeningReference)
{
    for (const placed_text& t : all_help_lines()) {
        std::size_t quotes = 0;
        for (char ch : t.text) quotes += ch == '"';
        bool quoted = t.column == 0 && t.item == 1 && (t.line == 2 || t.line == 3);
        EXPECT_EQ(quotes, quoted ? 1u : 0u) << where(t);
    }
    EXPECT_NE(std::string(item_help[0][1][2]).find("\"Кривые упро-"_cp866), std::string::npos);
    EXPECT_NE(std::string(item_help[0][1][3]).find("1987\""), std::string::npos);
    for (const placed_text& n : all_names()) EXPECT_EQ(n.text.find('"'), std::string::npos) << where(n);
}

TEST(ItemCatalogue, LatinLettersAmongCyrillic)
{
    // The ASCII letters of every text that has Cyrillic in it; unlisted: none.
    const std::map<std::vector<int>, std::string> latin_in_names = {
        {{1, 0}, "V"},    {{1, 1}, "V"},    {{1, 2}, "VS"},
        {{2, 13}, "TXX"}, {{2, 14}, "TYY"},
        {{2, 26}, "KPR"}, {{2, 27}, "KPR"}, {{2, 28}, "KPR"}, {{2, 29}, "KP"},
        {{3, 9}, "DW"},   {{3, 10}, "RW"},
        {{3, 13}, "da"},  {{3, 14}, "db"},  {{3, 15}, "M"},   {{3, 16}, "N"},
    };
    const std::map<std::vector<int>, std::string> latin_in_help = {
        {{0, 0, 3}, "SHTS"}, // Т=Т0+Т1*Г^Т1S+Т2*H^T2S ... Н-скорость
        {{0, 1, 1}, "SHTS"},
        {{0, 2, 0}, "S"},
        {{0, 4, 0}, "S"},
        {{1, 0, 0}, "KSJDHFLJABGJKJBFDGB"},
        {{3, 6, 0}, "Hdivw"},
        {{3, 7, 0}, "divvt"},
    };

    for (const placed_text& n : all_names()) {
        // These bounds are not those of has_filler_help: item 8 of column 0 and items 1 and 2 of
        // column 1 have real names although their help is filler.
        bool filler_name = (n.column == 0 && n.item >= 9) || (n.column == 1 && n.item >= 3);
        if (filler_name) {
            EXPECT_FALSE(has_cyrillic(n.text)) << where(n);
            continue;
        }
        auto found = latin_in_names.find({n.column, n.item});
        EXPECT_EQ(latin_letters(n.text), found == latin_in_names.end() ? "" : found->second) << where(n);
    }

    for (const placed_text& h : all_help_lines()) {
        // The filler lines are Latin after their first word.
        bool filler_line = false;
        for (const char* word : {"ПУНКТ "_cp866, "СТОЛБЕЦ "_cp866}) {
            if (!starts_with(h.text, word)) continue;
            // Skips the word itself by its length, 6 or 8 bytes, and requires the rest of the line
            // to be ASCII.
            EXPECT_FALSE(has_cyrillic(h.text.substr(std::string(word).size()))) << where(h);
            filler_line = true;
        }
        // Lines without Cyrillic, such as the rules of dashes, are left out because the table
        // lists only Latin letters that stand among Cyrillic ones.
        if (filler_line || !has_cyrillic(h.text)) continue;
        auto found = latin_in_help.find({h.column, h.item, h.line});
        EXPECT_EQ(latin_letters(h.text), found == latin_in_help.end() ? "" : found->second) << where(h);
    }

    // The lines of the first boundary condition after its first: Latin only.
    for (int k = 1; k < 4; k++) EXPECT_FALSE(has_cyrillic(item_help[1][0][k])) << "line " << k;
    for (int c = 0; c < 4; c++) EXPECT_EQ(latin_letters(column_titles[c]), "") << "column " << c;
}

TEST(ItemCatalogue, EveryByteIsPrintableAsciiOrCyrillic)
{
    std::vector<placed_text> texts = all_names();
    for (const placed_text& h : all_help_lines()) texts.push_back(h);
    // Titles have neither item nor line, so both are -1 in the label of a failure.
    for (int c = 0; c < 4; c++) texts.push_back({c, -1, -1, column_titles[c]});
    for (const placed_text& t : texts) {
        for (char ch : t.text) {
            unsigned char b = static_cast<unsigned char>(ch);
            bool ascii = b >= 0x20 && b <= 0x7E;
            // CP866 splits its small letters: а-п end at 0xAF and р-я start at 0xE0, with
            // box-drawing characters in between. One range from 0x80 to 0xF1 would let those
            // through.
            bool cyrillic = (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xF1); // А-п, р-я, Ё ё
            // The int makes the message show the byte as a hex number instead of a raw character.
            EXPECT_TRUE(ascii || cyrillic) << where(t) << " byte 0x" << std::hex << int(b);
        }
    }
}

// Pins the texts at the last index of every column, so an entry lost or added in the middle of a
// table, which shifts those after it, is noticed.
TEST(ItemCatalogue, LastItemOfEachColumn)
{
    EXPECT_EQ(std::string(item_names[0][59]), "16111111111111111u");
    EXPECT_TRUE(starts_with(item_help[0][59][0], "ПУНКТ 60er"_cp866));
    EXPECT_EQ(std::string(item_names[1][59]), "26011111111111111f");
    EXPECT_TRUE(starts_with(item_help[1][59][0], "ПУНКТ 60er"_cp866));
    EXPECT_EQ(std::string(item_names[2][29]), "КЛЮЧ  KP          "_cp866);
    EXPECT_EQ(std::string(item_names[3][16]), "РАЗМЕР-СТЬ СЕТКИ N"_cp866);
    for (int k = 0; k < 4; k++) EXPECT_EQ(item_help[3][16][k], dash_line) << "line " << k;
}

// ---- Names as a person types them -----------------------------------------------

namespace {

// "3.5 3.6": the places of found.
std::string places_text(const place* found, int count)
{
    std::string text;
    for (int k = 0; k < count; k++)
        text += (k > 0 ? " " : "") + std::to_string(found[k].column + 1) + "." + std::to_string(found[k].row + 1);
    return text;
}

std::string named(const std::string& asked)
{
    // items_named is given no limit, so the array has room for all 167 items.
    place found[167];
    return places_text(found, items_named(asked.c_str(), found));
}

std::string nearly_named(const std::string& asked)
{
    // Here the size is passed along, so at most three suggestions come back.
    place found[3];
    return places_text(found, items_nearly_named(asked.c_str(), found, 3));
}

struct name_case {
    const char* what;
    std::string asked;  // CP866; Latin letters written apart from the Cyrillic around them
    std::string places; // what it finds
};

// "#N" and "C.R" name a place by digits; what is neither is a name, and
// digits that reach no parameter are told apart from a name.
TEST(PlaceWords, PositionsAndPlacesInDigitsOtherwiseAName)
{
    // Numbers after "#" run through the columns one after another: "#121" is 60 + 60 + 1, the
    // first item of the third column. Rows that are not words_at_place leave the place empty, and
    // it is not compared.
    const struct {
        const char* text;
        place_words words;
        place at;
    } cases[] = {
        {"#1", words_at_place, {0, 0}},          {"#167", words_at_place, {3, 16}},
        {"#121", words_at_place, {2, 0}},        {"#007", words_at_place, {0, 6}},
        {"#0", words_no_such_number, {}},        {"#168", words_no_such_number, {}},
        {"#", words_no_such_number, {}},         {"#1000", words_no_such_number, {}},
        {"#x", words_no_such_number, {}},        {"1.1", words_at_place, {0, 0}},
        {"3.30", words_at_place, {2, 29}},       {"4.17", words_at_place, {3, 16}},
        {"4.18", words_no_such_place, {}},       {"3.31", words_no_such_place, {}},
        {"5.1", words_no_such_place, {}},        {"0.1", words_no_such_place, {}},
        {"1.0", words_no_such_place, {}},        {"1.x", words_a_name, {}},
        {"x.1", words_a_name, {}},               {"1.1000", words_a_name, {}},
        {"3.5.1", words_a_name, {}},             {".", words_a_name, {}},
        {"11", words_a_name, {}},                {"ПЛОТНОСТЬ", words_a_name, {}},
    };
    for (const auto& c : cases) {
        // Starts from a place no case expects, so a call that reports words_at_place without
        // filling it in fails the checks below.
        place at = {-1, -1};
        EXPECT_EQ(read_place_words(c.text, static_cast<int>(std::strlen(c.text)), &at), c.words) << c.text;
        if (c.words != words_at_place) continue;
        EXPECT_EQ(at.column, c.at.column) << c.text;
        EXPECT_EQ(at.row, c.at.row) << c.text;
    }
}

} // namespace

// The Latin letters the screen font (Debian's 866_8x8) draws pixel for pixel
// as Cyrillic ones. A, C, P, T, p, y look close but differ in a few pixels.
TEST(ItemNames, TheFontsTwinLettersAreTwelve)
{
    const std::map<int, std::string> twins = {
        {'B', "В"_cp866}, {'E', "Е"_cp866}, {'H', "Н"_cp866}, {'K', "К"_cp866}, {'M', "М"_cp866}, {'O', "О"_cp866},
        {'X', "Х"_cp866}, {'a', "а"_cp866}, {'c', "с"_cp866}, {'e', "е"_cp866}, {'o', "о"_cp866}, {'x', "х"_cp866},
    };
    for (int c = 0; c < 256; c++) {
        auto twin = twins.find(c);
        // Characters without a twin must come back unchanged. The cast keeps a CP866 letter such
        // as В at 0x82 instead of a negative number where char is signed.
        int expected = twin == twins.end() ? c : static_cast<unsigned char>(twin->second[0]);
        EXPECT_EQ(expected, cyrillic_twin(static_cast<uint8_t>(c))) << "character 0x" << std::hex << c;
    }
}

TEST(ItemNames, TypedNamesAndTheItemsTheyMean)
{
    // An exact match goes before a loose one: "   -" finds only 3.21, while "-" alone finds all
    // six hyphen names. The loose comparison ignores case, outer blanks and the length of inner
    // gaps, and takes Latin letters for Cyrillic only where the font draws them alike, so K passes
    // and A, C and P do not.
    const name_case cases[] = {
        {"as the screen shows it", "ПЛОТНОСТЬ"_cp866, "1.7"},
        {"small letters", "плотность"_cp866, "1.7"},
        {"its double blank", "СКОРОСТЬ  V0"_cp866, "2.1"},
        {"one blank for two", "скорость v0"_cp866, "2.1"},
        {"blanks and a tab around and between", "  скорость \t  v0  "_cp866, "2.1"},
        {"a no-break blank between", "скорость\u00A0v0"_cp866, "2.1"},
        {"a Latin K", "С"_cp866 + std::string("K") + "ОРОСТЬ V0"_cp866, "2.1"},
        {"a small Latin c", std::string("c") + "корость v0"_cp866, "2.1"},
        {"a capital Latin C, drawn otherwise than С", std::string("C") + "корость v0"_cp866, ""},
        {"a Latin A, drawn otherwise than А", "ДИ"_cp866 + std::string("A") + "ГР. РАСТЯЖЕНИЯ"_cp866, ""},
        {"Latin K, O, E, H", std::string("KO") + "ЭФФИЦИ"_cp866 + "EH" + "Т "_cp866 + "K1", "4.1"},
        {"a small Latin k, through its capital", std::string("k") + "оэффициент к1"_cp866, "4.1"},
        {"small Latin e, o, c", "т"_cp866 + std::string("e") + "пл"_cp866 + "o" + "емк"_cp866 + "oc" + "ть"_cp866, "1.8"},
        {"a name with Latin letters, typed with them", "ключ kp"_cp866, "3.30"},
        {"the same with one blank", "КЛЮЧ KP"_cp866, "3.30"},
        {"its Latin P typed as Р, drawn otherwise", "КЛЮЧ  КР"_cp866, ""},
        {"a name two items share", "ГРАДИЕНТ ПО ВЫБОРУ"_cp866, "3.5 3.6"},
        {"the same loosely", " градиент  по выбору"_cp866, "3.5 3.6"},
        {"blanks and a dash, exactly as shown", "   -"_cp866, "3.21"},
        {"a dash alone: blanks around left out", "-"_cp866, "3.21 3.22 3.23 3.24 3.25 3.26"},
        {"a name cut short", "ПЛОТНОСТ"_cp866, ""},
        {"nothing", "", ""},
        {"blanks only", "   ", ""},
    };
    for (const name_case& c : cases) EXPECT_EQ(c.places, named(c.asked)) << c.what;
}

TEST(ItemNames, NearestNamesToOneThatMeansNone)
{
    // Here a name shared by two items is suggested once, at its first place, while items_named
    // lists both. "скорость" finds nothing, as a blank and "v0" would be three changes to eight
    // letters, more than a third.
    const name_case cases[] = {
        {"a letter left out", "плотнось"_cp866, "1.7"},
        {"a Latin A for А", "ДИ"_cp866 + std::string("A") + "ГР. РАСТЯЖЕНИЯ"_cp866, "1.1"},
        {"three as near, in their order", "скорость v2"_cp866, "2.1 2.2 2.3"},
        {"a letter too many", "ключ kpr3"_cp866, "3.27 3.28 3.29"},
        {"a shared name once", "градиент по выбор"_cp866, "3.5"},
        {"more than a third of it to change", "скорость"_cp866, ""},
        {"nothing near", "предел"_cp866, ""},
        {"too short to be near", "x", ""},
    };
    for (const name_case& c : cases) EXPECT_EQ(c.places, nearly_named(c.asked)) << c.what;
}

// Every name finds its item, padded as on the screen and in small letters with
// single blanks; only the shared name and the dash names, which differ in
// blanks alone, find more.
TEST(ItemNames, EveryNameFindsItsItem)
{
    for (int column = 0; column < column_count; column++)
        for (int row = 0; row < item_counts[column]; row++) {
            std::string name = item_names[column][row], loose;
            for (char c : name) {
                unsigned char b = static_cast<unsigned char>(c);
                // Drops leading blanks and all but the first of a run. One blank may stay at the
                // end, as in "ключ kp " from the padded name, so the search also has to cope with
                // that.
                if (c == ' ' && (loose.empty() || loose.back() == ' ')) continue;
                if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
                // The two halves of the capitals lie at different distances from their small
                // letters: А 0x80 becomes 0xA0, but Р 0x90 becomes 0xE0. The result of this step
                // starts at 0xA0, so the next condition cannot shift it again.
                if (b >= 0x80 && b <= 0x8F) b = static_cast<unsigned char>(b + 0x20); // А-П
                if (b >= 0x90 && b <= 0x9F) b = static_cast<unsigned char>(b + 0x50); // Р-Я
                loose += static_cast<char>(b);
            }
            std::string place = std::to_string(column + 1) + "." + std::to_string(row + 1);
            bool shared = column == 2 && (row == 4 || row == 5);
            bool dash = column == 2 && row >= 20 && row <= 25;
            std::string all = shared ? "3.5 3.6" : dash ? "3.21 3.22 3.23 3.24 3.25 3.26" : place;
            // Typed exactly as shown, a hyphen name finds only itself, since its blanks count; the
            // shared name still finds both its items.
            EXPECT_EQ(shared ? all : place, named(name)) << place;
            // In the loose form the six hyphen names become the same text, so each of them finds
            // all six.
            EXPECT_EQ(all, named(loose)) << place;
        }
}
