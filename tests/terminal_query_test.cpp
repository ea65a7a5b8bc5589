// The terminal's answers to the program's one round of questions: each kind
// read out, the sizes in the order the answers give them, keys typed
// meanwhile passed on in order, an answer cut off waiting for its rest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine/terminal/terminal_query.h"

// Feeds take_answers byte strings such as a terminal might send and compares what it decodes with
// a wanted terminal_answers. A table holds the input, the decoded fields and the key bytes left
// over, and one loop runs each row on a freshly zeroed struct. Strings cut off midway must consume
// nothing, and the last test looks at the questions that call these answers forth.
struct answer_case {
    const char* what;
    std::string bytes;
    terminal_answers want;
    std::string keys;
};

static bool same(const terminal_answers& a, const terminal_answers& b)
{
    return a.complete == b.complete && a.sixel == b.sixel && a.kitty == b.kitty && a.width_px == b.width_px &&
           a.height_px == b.height_px && a.cell_w == b.cell_w && a.cell_h == b.cell_h && a.columns == b.columns &&
           a.rows == b.rows && a.graphics_w == b.graphics_w && a.graphics_h == b.graphics_h && a.pixel_mouse == b.pixel_mouse;
}

TEST(TerminalQuery, AnswersOfEachKindOfTerminal)
{
    const answer_case cases[] = {
        {"xterm -ti vt340", "\033[4;416;720t\033[6;13;6t\033[8;32;120t\033[?2;0;1000;1000S\033[?63;1;2;4;6;9;15;16;22;28;29c",
         {true, true, false, 720, 416, 6, 13, 120, 32, 1000, 1000, false}, ""},
        {"no sixel size where the read failed", "\033[?2;3;0S\033[?62;4c", {true, true, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, ""},
        {"kitty", "\033_Gi=31;OK\033\\\033[4;1000;1600t\033[6;20;10t\033[?62;c", {true, false, true, 1600, 1000, 10, 20, 0, 0, 0, 0, false}, ""},
        {"a kitty error is no kitty", "\033_Gi=31;EINVAL:bad\033\\\033[?62;22c", {true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, ""},
        {"tmux: device attributes only", "\033[?1;2c", {true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, ""},
        {"4 among the attributes only as one of them", "\033[?64;14;44c", {true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, ""},
        {"keys typed before and between", "a\033[B\033[?62;4c", {true, true, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, "a\033[B"},
        {"keys after the attributes", "\033[?62c\r\033[6~", {true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, "\r\033[6~"},
        {"the mouse in pixels, set or reset", "\033[?1016;2$y\033[?62c", {true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, true}, ""},
        {"the mouse in pixels now", "\033[?1016;1$y\033[?62c", {true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, true}, ""},
        {"no mouse in pixels: unknown, or never", "\033[?1016;0$y\033[?1016;4$y\033[?62c",
         {true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, ""},
        {"another mode's state is not the mouse's", "\033[?1006;1$y\033[?62c",
         {true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, ""},
        // A number no terminal's size field holds (above 65535), long enough
        // to overflow an int as it is read: that answer tells nothing.
        {"sizes beyond any terminal's", "\033[4;4294967712;720t\033[6;13;65536t\033[8;99999999999999999999;80t\033[?62c",
         {true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, ""},
        {"a sixel size beyond any terminal's", "\033[?2;0;4294968296;1000S\033[?62;4c",
         {true, true, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, ""},
        {"the largest size a terminal's field holds", "\033[4;65535;65535t\033[?62c",
         {true, false, false, 65535, 65535, 0, 0, 0, 0, 0, 0, false}, ""},
        {"a long attribute is not 4", "\033[?62;4294967300c", {true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, false}, ""},
    };
    for (const answer_case& c : cases) {
        terminal_answers got;
        std::memset(&got, 0, sizeof got);
        char keys[256];
        int key_length;
        int used = take_answers(c.bytes.data(), static_cast<int>(c.bytes.size()), &got, keys, &key_length);
        EXPECT_EQ(used, static_cast<int>(c.bytes.size())) << c.what;
        EXPECT_TRUE(same(got, c.want)) << c.what;
        EXPECT_EQ(std::string(keys, key_length), c.keys) << c.what;
    }
}

TEST(TerminalQuery, AnAnswerCutOffWaitsForItsRest)
{
    for (std::string bytes : {"\033", "\033[?62;4", "\033_Gi=31;OK\033", "\033[4;416", "\033[?1016;2$"}) {
        terminal_answers got;
        std::memset(&got, 0, sizeof got);
        char keys[64];
        int key_length;
        EXPECT_EQ(take_answers(bytes.data(), static_cast<int>(bytes.size()), &got, keys, &key_length), 0)
            << bytes.substr(1);
        EXPECT_FALSE(got.complete);
        EXPECT_EQ(key_length, 0);
    }
}

// Inside tmux or GNU screen no APC, DCS or OSC goes out (their status lines
// would keep it): every question but the kitty query.
TEST(TerminalQuery, TheQuestionsEndWithTheDeviceAttributes)
{
    for (bool multiplexed : {false, true}) {
        std::string q = terminal_questions(multiplexed);
        EXPECT_EQ(q.substr(q.size() - 3), "\033[c");
        for (const char* question : {"\033[14t", "\033[16t", "\033[18t", "\033[?2;1;0S", "\033[?1016$p"})
            EXPECT_NE(q.find(question), std::string::npos) << question + 1;
        EXPECT_EQ(q.find("\033_Gi=31,") != std::string::npos, !multiplexed);
        if (multiplexed) {
            for (const char* string_start : {"\033_", "\033P", "\033]", "\033^", "\033k"})
                EXPECT_EQ(q.find(string_start), std::string::npos) << string_start + 1;
        }
    }
}

TEST(TerminalQuery, TmuxAndScreenFromTheEnvironment)
{
    struct environment_case { const char *term, *tmux, *sty; bool multiplexed; };
    const environment_case cases[] = {
        {"xterm-256color", nullptr, nullptr, false},
        {"xterm-kitty", nullptr, nullptr, false},
        {"tmux-256color", nullptr, nullptr, true},  // tmux's own TERM, over ssh too
        {"screen", nullptr, nullptr, true},
        {"screen.xterm-256color", nullptr, nullptr, true},
        {"xterm", "/tmp/tmux-0/default,123,0", nullptr, true}, // TERM changed inside tmux
        {"xterm", nullptr, "4567.pts-1.host", true},
        {"xterm", "", "", false},
        {nullptr, nullptr, nullptr, false},
    };
    for (const environment_case& c : cases)
        EXPECT_EQ(terminal_multiplexed(c.term, c.tmux, c.sty), c.multiplexed)
            << (c.term ? c.term : "-") << " " << (c.tmux ? c.tmux : "-") << " " << (c.sty ? c.sty : "-");
}

// Bytes that begin an answer but go on past any answer's length without its
// end are keys after all, so that what waits never fills the buffer the
// answers are read into: a CSI, and the kitty answer's APC without its ST.
TEST(TerminalQuery, AnAnswerLongerThanAnyIsKeys)
{
    const std::string bytes[] = {"\033[" + std::string(60, '1'), "\033_Gi=31;" + std::string(300, 'x')};
    for (const std::string& b : bytes) {
        terminal_answers got;
        std::memset(&got, 0, sizeof got);
        char keys[512];
        int key_length;
        EXPECT_EQ(take_answers(b.data(), static_cast<int>(b.size()), &got, keys, &key_length), static_cast<int>(b.size()))
            << b.substr(1, 8);
        EXPECT_EQ(std::string(keys, key_length), b);
    }
}
