// A whole editing session on the headless machine: the program starts on a
// data file, values are typed into all four columns, a no and then a yes to
// the exit box, and the file written at the end is read back line by line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/run.h"
#include "machine/cp866.h"
#include "data/parameter_set.h"
#include "host/save_faults.h"
#include "machine/keys.h"
#include "machine/headless/headless.h"
#include "support/press.h"
#include "support/screen_check.h"
#include "support/temp.h"

constexpr uint16_t key_n = 0x314E, key_ru_d = 0x2600 | 0xA4; // N, and д where the L key is

// Enter, the text typed key by key, then the key that closes the box.
static void edit(const char* text, uint16_t closing = key_enter)
{
    press({key_enter});
    headless_type_text(text);
    press({closing});
}

static std::string g20(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.20g", v);
    return text;
}

// The values the file starts with, one formula per column.
static double initial(int i) { return i + 0.25; }
static double boundary(int i) { return -1.5 * i; }
static int print(int i) { return i * 111 - 1600; }
static double calculation(int i) { return i * 1e10; }

class Session : public testing::Test {
protected:
    std::filesystem::path folder; // a folder of this test's own
    std::string file;             // the data file in it

    void SetUp() override
    {
        folder = make_temp_directory("session");
        ASSERT_FALSE(folder.empty());
        file = (folder / "stage1.dat").string();
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 60; i++) out << g20(initial(i)) << (i % 5 == 4 ? "\n" : " ");
        for (int i = 0; i < 60; i++) out << g20(boundary(i)) << "\r\n";
        for (int i = 0; i < 30; i++) out << print(i) << "\t";
        for (int i = 0; i < 17; i++) out << g20(calculation(i)) << "\n";
    }

    void TearDown() override { remove_temp_directory(folder); }
};

TEST_F(Session, ValuesTypedInEveryColumnReachTheFile)
{
    headless_reset();
    parameter_set = {};
    reset_cursor();
    // Column 0: items 0 and 3.
    edit("2.5");
    press({key_down, key_down, key_down});
    edit("0.123");
    // Column 1: its last item, and a no to the exit box on the way.
    press({key_tab, key_end});
    edit("3.14159");
    press({key_esc, key_n});
    // Column 2: items 1 to 4, truncated; what 16 bits cannot hold refused on
    // Enter and mended in the box; the last one given up with Esc.
    press({key_tab, key_down});
    edit("70000\r\b");
    press({key_down});
    edit("-2.9");
    press({key_down});
    edit("1Е5\r\b4"_cp866);
    press({key_down});
    edit("77", key_esc);
    // Column 3: items 0 and 1; then leave with д.
    press({key_tab});
    edit("-");
    press({key_down});
    edit("1e127");
    press({key_esc, key_ru_d});

    char program[] = "vormix1";
    std::vector<char> name(file.begin(), file.end());
    name.push_back('\0');
    char* argv[] = {program, name.data(), nullptr};
    EXPECT_EQ(run(2, argv), 0);
    EXPECT_EQ(headless_keys_pending(), 0);
    EXPECT_FALSE(headless_graphics_open());

    std::vector<std::string> expected;
    for (int i = 0; i < 60; i++) expected.push_back(g20(initial(i)));
    for (int i = 0; i < 60; i++) expected.push_back(g20(boundary(i)));
    for (int i = 0; i < 30; i++) expected.push_back(std::to_string(print(i)));
    for (int i = 0; i < 17; i++) expected.push_back(g20(calculation(i)));
    expected[0] = "2.5";
    expected[3] = "0.1230000000000000121";
    expected[60 + 59] = "3.1415900000000003267";
    expected[120 + 1] = "7000";
    expected[120 + 2] = "-2";
    expected[120 + 3] = "10000";
    expected[150 + 0] = "-0";
    expected[150 + 1] = "1.0000000000000005562e+127";

    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    for (size_t line = 0; line < expected.size(); line++) {
        size_t crlf = bytes.find("\r\n", at);
        ASSERT_NE(crlf, std::string::npos) << "the file ends before line " << line + 1;
        EXPECT_EQ(bytes.substr(at, crlf - at), expected[line]) << "line " << line + 1;
        at = crlf + 2;
    }
    EXPECT_EQ(at, bytes.size()) << "text after the 167th line";
}

// A file another program holds (a network share's other end): the save's
// replace is busy once. A box over the screen names the file and asks; yes
// writes again, and the file gets the value; no ends as a failed save does,
// the file as it was, the values in the journal.
TEST_F(Session, AHeldFileIsAskedAboutAndWrittenAgainOnYes)
{
    std::ifstream original_in(file, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(original_in)), std::istreambuf_iterator<char>());
    const std::string journal = file + ".vormix1-journal.txt";
    const struct {
        const char* what;
        std::initializer_list<uint16_t> answer; // none: the box is looked at
        int status;
    } cases[] = {
        {"yes", {0x1579}, 0},
        {"no", {key_n}, 255},
        {"no answer yet", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(file, std::ios::binary);
            out << original;
        }
        headless_reset();
        parameter_set = {};
        reset_cursor();
        edit("2.5");
        press({key_esc, 0x1579});
        press(c.answer);
        save_faults = {};
        save_faults.rename = {0, 1, EBUSY};
        char program[] = "vormix1";
        std::vector<char> name(file.begin(), file.end());
        name.push_back('\0');
        char* argv[] = {program, name.data(), nullptr};
        if (c.status < 0) {
            EXPECT_THROW(run(2, argv), headless_out_of_keys);
            save_faults = {};
            EXPECT_TRUE(text_at(0, 96, 116, "║        ФАЙЛ ЗАНЯТ ДРУГОЙ ПРОГРАММОЙ; ЗАКРОЙТЕ ЕЁ         ║"_cp866, 0, 7, 575));
            std::string shown = file.size() <= 56 ? file : "..." + file.substr(file.size() - 53);
            std::string line = "║"_cp866 + std::string((58 - shown.size()) / 2, ' ') + shown;
            line += std::string(59 - line.size(), ' ') + "║"_cp866;
            EXPECT_TRUE(text_at(0, 96, 124, line.c_str(), 0, 7, 575)) << "the file named";
            continue;
        }
        EXPECT_EQ(c.status, run(2, argv));
        save_faults = {};
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.status == 0) {
            EXPECT_EQ("2.5\r\n", bytes.substr(0, 5));
            EXPECT_EQ("", headless_console());
            EXPECT_FALSE(std::filesystem::exists(journal));
        } else {
            EXPECT_EQ(original, bytes);
            EXPECT_EQ(" Файл не записан: "_cp866 + file + " (Device or resource busy)\n" +
                          " Значения сохранены в файле "_cp866 + journal + "\n\a",
                      headless_console());
            EXPECT_TRUE(std::filesystem::exists(journal));
            std::filesystem::remove(journal);
        }
    }
}
