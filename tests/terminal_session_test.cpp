// The real program in a terminal, as over ssh without a display: a
// pseudo-terminal with Debian's libvterm on the other side, answering the
// program's questions as a terminal without images does. The screen's cells
// and colours against the headless machine's text screen after the same keys,
// keys in both layouts, the mouse, a paste of a thousand keys, resizes, the terminal
// given back on the save, on SIGHUP while editing and on a crash, and no
// ending held up by a terminal that stopped reading.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <vterm.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "editor/editor_loop.h"
#include "machine/charsets.h"
#include "machine/cp866.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "machine/keys.h"
#include "machine/terminal/text_screen.h"
#include "screen/layout.h"
#include "support/screen_check.h"
#include "support/process.h"
#include "support/sgr.h"
#include "support/temp.h"

static const int ansi_colour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The program on a pseudo-terminal, its output fed to libvterm, libvterm's
// answers fed back.
struct pty_session {
    pid_t pid = -1;
    int master = -1;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::string output;                       // every byte the program wrote
    int columns, rows;
    std::string told_first;                   // answers of another terminal, before libvterm's first

    static void answer(const char* bytes, size_t length, void* user)
    {
        pty_session* s = static_cast<pty_session*>(user);
        if (!s->told_first.empty() && write(s->master, s->told_first.data(), s->told_first.size()) < 0)
            ADD_FAILURE() << "answer not written";
        s->told_first.clear();
        if (write(s->master, bytes, length) < 0) ADD_FAILURE() << "answer not written";
    }

    // stopped: the terminal's output held (XOFF) before the program starts;
    // environment: NAME=VALUE set, a NAME alone unset, after the rest.
    pty_session(const std::vector<std::string>& argv, int columns_, int rows_, const char* locale = "ru_RU.UTF-8",
                bool stopped = false, const std::vector<std::string>& environment = {})
        : columns(columns_), rows(rows_)
    {
        vt = vterm_new(rows, columns);
        vterm_set_utf8(vt, std::string(locale).find("UTF-8") != std::string::npos);
        vterm_output_set_callback(vt, answer, this);
        screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        winsize size = {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("LC_ALL");
            unsetenv("LC_CTYPE");
            setenv("LANG", locale, 1);
            setenv("TERM", "xterm-256color", 1);
            unsetenv("NO_COLOR");
            for (const std::string& e : environment) {
                size_t equals = e.find('=');
                if (equals == std::string::npos) unsetenv(e.c_str());
                else setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
            }
            if (stopped) tcflow(STDOUT_FILENO, TCOOFF);
            std::vector<char*> words;
            for (const std::string& w : argv) words.push_back(const_cast<char*>(w.c_str()));
            words.push_back(nullptr);
            execv(words[0], words.data());
            _exit(127);
        }
    }
    ~pty_session()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        vterm_free(vt);
    }

    // What the program writes within ms (less when it ends first).
    void pump(int ms)
    {
        char bytes[65536];
        for (int waited = 0; waited < ms;) {
            pollfd in = {master, POLLIN, 0};
            if (poll(&in, 1, 10) <= 0) {
                waited += 10;
                continue;
            }
            ssize_t n = read(master, bytes, sizeof bytes);
            if (n <= 0) return;
            output.append(bytes, n);
            vterm_input_write(vt, bytes, n);
        }
    }

    std::string row(int r) const
    {
        std::string s;
        for (int c = 0; c < columns; c++) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, {r, c}, &cell);
            uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            int b = cp866_from_unicode(ch);
            char u[3];
            s.append(u, utf8_from_cp866(static_cast<uint8_t>(b < 0 ? '?' : b), u));
        }
        return s;
    }
    std::string text() const
    {
        std::string s;
        for (int r = 0; r < rows; r++) s += row(r) + "\n";
        return s;
    }
    bool wait_for(const std::string& utf8, int ms = 10000)
    {
        for (int waited = 0; waited < ms; waited += 50) {
            if (text().find(utf8) != std::string::npos) return true;
            pump(50);
        }
        return false;
    }
    void type(const std::string& bytes)
    {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        pump(300);
    }
    // The mouse as the user uses it: libvterm reports it only in the modes the
    // program turned on. Buttons: 1 left, 4 and 5 the wheel up and down.
    void press(int row, int column, int button, int times = 1)
    {
        vterm_mouse_move(vt, row, column, VTERM_MOD_NONE);
        for (int k = 0; k < times; k++) {
            vterm_mouse_button(vt, button, true, VTERM_MOD_NONE);
            vterm_mouse_button(vt, button, false, VTERM_MOD_NONE);
        }
        pump(300);
    }
    void resize(int c, int r)
    {
        columns = c;
        rows = r;
        vterm_set_size(vt, r, c);
        winsize size = {static_cast<unsigned short>(r), static_cast<unsigned short>(c), 0, 0};
        ioctl(master, TIOCSWINSZ, &size);
        pump(500);
    }
    // The wait status once the program ends (its side of the terminal may
    // close a little before); -1 when it still runs after ms. unread: what
    // it writes is left where it is, as a terminal that stopped reading does.
    int finish(int ms = 10000, bool unread = false)
    {
        int status = -1;
        for (int waited = 0; waited < ms; waited += 20) {
            if (!unread) pump(10);
            else usleep(10000);
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                if (!unread) pump(100);
                return status;
            }
            usleep(10000);
        }
        return -1;
    }
    // Whether the cells at (row0, column0) come to be the text screen's,
    // colours too, within ms.
    testing::AssertionResult comes_to_show(const std::vector<text_cell>& cells, int row0 = 0, int column0 = 0,
                                           int ms = 10000)
    {
        testing::AssertionResult result = shows(cells, row0, column0);
        for (int waited = 0; !result && waited < ms; waited += 50) {
            pump(50);
            result = shows(cells, row0, column0);
        }
        return result;
    }
    // Whether the cells at (row0, column0) are the text screen's, colours too,
    // as many rows as the terminal has room for.
    testing::AssertionResult shows(const std::vector<text_cell>& cells, int row0 = 0, int column0 = 0) const
    {
        for (int r = 0; r < std::min(text_rows, rows - row0); r++)
            for (int c = 0; c < text_columns; c++) {
                const text_cell& want = cells[r * text_columns + c];
                VTermScreenCell got;
                vterm_screen_get_cell(screen, {row0 + r, column0 + c}, &got);
                uint32_t ch = got.chars[0] == 0 ? ' ' : got.chars[0];
                bool colours = VTERM_COLOR_IS_INDEXED(&got.bg) && got.bg.indexed.idx == ansi_colour[want.background] &&
                               (want.character == ' ' ||
                                (VTERM_COLOR_IS_INDEXED(&got.fg) && got.fg.indexed.idx == ansi_colour[want.foreground]));
                if (ch != cp866_unicode[want.character] || !colours)
                    return testing::AssertionFailure() << "row " << r << " column " << c << " differs:\n" << text();
            }
        return testing::AssertionSuccess();
    }
};

struct TerminalSession : testing::Test {
    std::filesystem::path dir = make_temp_directory("terminal_session");
    std::string data = (dir / "run.dat").string();
    void SetUp() override
    {
        std::filesystem::copy_file(VORMIX1_TEST_DATA "/../../examples/steel.dat", data);
        setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override { remove_temp_directory(dir); }

    std::string file_bytes(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The text screen and the saved bytes the headless machine gives for the
    // same keys from the same file; the keys after them wait (out of keys).
    void headless_keys(const std::vector<uint16_t>& keys)
    {
        headless_reset();
        reset_cursor();
        load_parameter_set(data.c_str());
        open_graphics();
        draw_screen();
        for (uint16_t k : keys) headless_type({k});
    }
    std::vector<text_cell> headless_screen(const std::vector<uint16_t>& keys, int most_rows = text_rows)
    {
        headless_keys(keys);
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        std::vector<text_cell> cells(text_rows * text_columns);
        read_text_screen(reinterpret_cast<const uint8_t*>(video_page(shown_page())), cells.data(), most_rows);
        return cells;
    }
    std::string headless_save(const std::vector<uint16_t>& keys)
    {
        headless_keys(keys);
        editor_loop();
        std::string copy = (dir / "headless.dat").string();
        std::filesystem::copy_file(data, copy, std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(save_parameter_set(copy.c_str()), 0);
        return file_bytes(copy);
    }
};

// Each mouse mode turned on while editing is off again after the last time it was on.
static testing::AssertionResult mouse_given_back(const std::string& output)
{
    for (const char* mode : {"1000", "1002", "1006", "1016"}) {
        std::string on = std::string("\033[?") + mode + "h", off = std::string("\033[?") + mode + "l";
        size_t last_on = output.rfind(on), last_off = output.rfind(off);
        if (std::string(mode) != "1016" && last_on == std::string::npos)
            return testing::AssertionFailure() << "mode " << mode << " never on";
        if (last_off == std::string::npos || (last_on != std::string::npos && last_off < last_on))
            return testing::AssertionFailure() << "mode " << mode << " left on";
    }
    return testing::AssertionSuccess();
}

static bool echo_on(int master)
{
    termios modes;
    return tcgetattr(master, &modes) == 0 && (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
}

TEST_F(TerminalSession, EditsAndSavesTheSameBytesAsTheWindowInBothLayouts)
{
    struct layout_case {
        const char* what;
        std::string bytes;                    // what the terminal sends
        std::vector<uint16_t> keys;           // the window's codes for the same keys
    };
    const layout_case cases[] = {
        {"US layout", "\033[B\033[B\r12.5e3\r\t\033[6~\r-7\x7f" "8\r\033y",
         {key_down, key_down, key_enter, 0x0231, 0x0332, 0x342E, 0x0635, 0x1265, 0x0433, key_enter, key_tab, key_pgdn,
          key_enter, 0x0C2D, 0x0837, key_backspace, 0x0938, key_enter, key_esc, 0x1579}},
        {"Russian layout", "\033[A\033OA\033[F\r1е2\r\033Д",
         {key_up, key_up, key_end, key_enter, 0x0231, 0x14A5, 0x0332, key_enter, key_esc, 0x2684}},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::copy_file(VORMIX1_TEST_DATA "/../../examples/steel.dat", data,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string original = file_bytes(data);
        std::string want = headless_save(c.keys);
        EXPECT_NE(want, original) << "the keys change a value";
        std::vector<text_cell> start = headless_screen({});
        // The second run asks for the terminal by the option, as where a window would open.
        std::vector<std::string> argv = {VORMIX1_BINARY, data};
        if (&c != &cases[0]) argv = {VORMIX1_BINARY, "--terminal", data};
        pty_session s(argv, 80, 24);
        ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
        s.pump(300);
        EXPECT_TRUE(s.comes_to_show(start));
        EXPECT_FALSE(echo_on(s.master)) << "raw while editing";
        s.type(c.bytes);
        int status = s.finish();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(file_bytes(data), want);
        EXPECT_TRUE(echo_on(s.master)) << "the terminal's modes given back";
        EXPECT_NE(s.output.find("\033[?1049l"), std::string::npos) << "the alternate screen left";
        EXPECT_NE(s.output.find("\033[?25h"), std::string::npos) << "the cursor shown again";
        EXPECT_TRUE(mouse_given_back(s.output));
    }
}

// The screen after each step is the headless machine's text screen after the
// same keys: navigation, the edit box with typed text, the exit box.
TEST_F(TerminalSession, ScreenAfterEachStepAsTheHeadlessMachineShowsIt)
{
    pty_session s({VORMIX1_BINARY, data}, 80, 24);
    ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
    struct step { std::string bytes; std::vector<uint16_t> keys; };
    const step steps[] = {
        {"\033[B", {key_down}},
        {"\033[6~\033[6~", {key_pgdn, key_pgdn}},
        {"\t\033[Z\033[Z", {key_tab, key_shift_tab, key_shift_tab}},
        {"\r-1.5е", {key_enter, 0x0C2D, 0x0231, 0x342E, 0x0635, 0x14A5}},
    };
    std::vector<uint16_t> keys;
    for (const step& st : steps) {
        s.type(st.bytes);
        s.pump(300);
        keys.insert(keys.end(), st.keys.begin(), st.keys.end());
        EXPECT_TRUE(s.comes_to_show(headless_screen(keys))) << "after " << keys.size() << " keys";
    }
}

// The text row showing the list's visible row r (its band 20 page lines high
// from line 48) on the headless machine's screen.
static int text_row_of_list_row(int r)
{
    int lines[text_rows];
    int count = text_row_lines(lines);
    for (int row = 0; row < count; row++)
        if (lines[row] >= 48 + 20 * r && lines[row] < 48 + 20 * (r + 1)) return row;
    ADD_FAILURE() << "no text row for list row " << r;
    return 0;
}

// Clicks, the wheel and a double click in the terminal give the screens their
// keys give: the mouse goes through the window's path.
TEST_F(TerminalSession, ClicksAndTheWheelAsTheirKeys)
{
    pty_session s({VORMIX1_BINARY, data}, 80, 24);
    ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
    EXPECT_NE(s.output.find("\033[?1006h"), std::string::npos) << "SGR reports asked for";
    struct step {
        int button;                           // 1 left, 4 and 5 the wheel
        int list_row;                         // for a click: the list's visible row, on a name of column 0
        int times;
        std::vector<uint16_t> keys;
    };
    const step steps[] = {
        {1, 5, 1, {key_down, key_down, key_down, key_down, key_down}},
        {5, 0, 2, {key_down, key_down}},
        {4, 0, 1, {key_up}},
        {1, 3, 2, {key_up, key_up, key_up, key_enter}},
    };
    std::vector<uint16_t> keys;
    for (const step& st : steps) {
        headless_screen(keys);
        int row = st.button == 1 ? text_row_of_list_row(st.list_row) : 10;
        s.press(row, 10, st.button, st.times);
        keys.insert(keys.end(), st.keys.begin(), st.keys.end());
        EXPECT_TRUE(s.comes_to_show(headless_screen(keys))) << "after " << keys.size() << " keys";
    }
}

// A thousand pasted keys (bracketed paste) arrive as typed keys, in order: the
// saved values are those of the same keys typed into the headless machine.
TEST_F(TerminalSession, AThousandPastedKeysInOrder)
{
    std::string paste;
    std::vector<uint16_t> keys;
    for (int k = 0; keys.size() < 1000; k++) {
        std::string digits = std::to_string(1000 + 37 * k);
        paste += "\r" + digits + "\r\t";
        keys.push_back(key_enter);
        for (char d : digits) keys.push_back(static_cast<uint16_t>((d == '0' ? 0x0B00 : (d - '0' + 1) << 8) | d));
        keys.push_back(key_enter);
        keys.push_back(key_tab);
    }
    std::vector<uint16_t> all = keys;
    all.push_back(key_esc);
    all.push_back(0x1579);
    std::string original = file_bytes(data);
    std::string want = headless_save(all);
    EXPECT_NE(want, original);
    pty_session s({VORMIX1_BINARY, data}, 80, 24);
    ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
    s.type("\033[200~" + paste + "\033[201~");
    s.pump(2000);
    s.type("\033y");
    int status = s.finish(20000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(file_bytes(data), want);
}

// Larger: the screen again, centred; too small: how large it must be, keys
// typed then dropped; 80x23 and 80x22: the screen squeezed; back to 80x24: the screen.
TEST_F(TerminalSession, ResizedWhileEditing)
{
    pty_session s({VORMIX1_BINARY, data}, 80, 24);
    ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
    s.type("\033[B");
    std::vector<text_cell> screen = headless_screen({key_down});
    s.resize(100, 30);
    s.pump(300);
    EXPECT_TRUE(s.comes_to_show(screen, 3, 10));
    s.resize(70, 20);
    EXPECT_TRUE(s.wait_for("Нужен терминал не меньше 80x22 (сейчас 70x20).")) << s.text();
    EXPECT_TRUE(s.wait_for("Esc, затем Д (Y): сохранить и закончить")) << s.text();
    s.type("\033[B\033[B\r");               // unseen: dropped
    for (int rows : {23, 22}) {
        s.resize(80, rows);
        s.pump(300);
        EXPECT_TRUE(s.comes_to_show(headless_screen({key_down}, rows))) << "80x" << rows;
    }
    s.resize(80, 24);
    s.pump(300);
    EXPECT_TRUE(s.comes_to_show(screen));
}

// In a terminal too small for the screen Esc then y still save and end the
// run, at the start and after a resize; the arrows, Enter and digits typed
// there are dropped, so no value changes unseen.
TEST_F(TerminalSession, TooSmallEscThenYesSavesAndEnds)
{
    std::string original = file_bytes(data);
    for (bool from_the_start : {true, false}) {
        SCOPED_TRACE(from_the_start ? "80x21 from the start" : "resized to 80x21");
        pty_session s({VORMIX1_BINARY, data}, 80, from_the_start ? 21 : 24);
        if (!from_the_start) {
            ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
            s.resize(80, 21);
        }
        ASSERT_TRUE(s.wait_for("Нужен терминал не меньше 80x22 (сейчас 80x21).")) << s.text();
        s.type("\033[B\r7\r");
        s.type("\033");
        s.type("y");
        int status = s.finish();
        ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << s.text();
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(file_bytes(data), original);
        EXPECT_TRUE(echo_on(s.master));
    }
}

// In 80x23 (tmux's status line) and 80x22 (tmux in tmux) a whole edit: the
// screens squeezed as the headless machine squeezes them, the edit box and
// the exit box with their texts, the save the same as the window's.
TEST_F(TerminalSession, EditsAndSavesIn80x23And80x22)
{
    const std::vector<uint16_t> to_box = {key_down, key_enter, 0x0231, 0x342E, 0x0635};
    for (int rows : {23, 22}) {
        SCOPED_TRACE("80x" + std::to_string(rows));
        std::filesystem::copy_file(VORMIX1_TEST_DATA "/../../examples/steel.dat", data,
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<uint16_t> all = to_box;
        for (uint16_t k : {key_enter, key_esc, static_cast<uint16_t>(0x1579)}) all.push_back(k);
        std::string want = headless_save(all);
        pty_session s({VORMIX1_BINARY, data}, 80, rows);
        ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
        EXPECT_TRUE(s.comes_to_show(headless_screen({}, rows)));
        s.type("\033[B");
        s.type("\r1.5");
        EXPECT_TRUE(s.comes_to_show(headless_screen(to_box, rows)));
        EXPECT_TRUE(s.wait_for("ВВЕДИТЕ НОВОЕ ЗНАЧЕНИЕ И НАЖМИТЕ КЛАВИШУ \"Enter\"")) << s.text();
        EXPECT_TRUE(s.wait_for("НАЖАТИЕ КЛАВИШИ \"Esc\" - ОТКАЗ ОТ ВВОДА")) << s.text();
        s.type("\r\033");
        EXPECT_TRUE(s.wait_for("З А К О Н Ч И Т Ь   Р Е Д А К Т И Р О В А Н И Е  ? (Д/Н)")) << s.text();
        EXPECT_TRUE(s.wait_for("Esc - окончание редактирования")) << s.text();
        s.type("y");
        int status = s.finish();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(file_bytes(data), want);
    }
}

// NO_COLOR and TERM: no colour for NO_COLOR (set and not empty) and the
// VT100 and VT220, the Linux console's eight, the sixteen where NO_COLOR is
// empty; a dumb terminal (or none named) is refused with status 1 before
// the screen is taken, the file as it was.
TEST_F(TerminalSession, ColoursByNoColorAndTerm)
{
    struct term_case { std::vector<std::string> environment; const char* what; };
    const term_case cases[] = {
        {{"NO_COLOR=1"}, "none"}, {{"TERM=vt100", "NO_COLOR=1"}, "none"}, {{"TERM=vt220"}, "none"},
        {{"TERM=linux"}, "linux"}, {{"NO_COLOR="}, "sixteen"},
    };
    std::string original = file_bytes(data);
    for (const term_case& c : cases) {
        SCOPED_TRACE(c.environment[0] + (c.environment.size() > 1 ? " " + c.environment[1] : ""));
        pty_session s({VORMIX1_BINARY, data}, 80, 24, "ru_RU.UTF-8", false, c.environment);
        ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
        s.type("\033y");
        int status = s.finish();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::set<int> sgr = sgr_parameters(s.output);
        bool bright = false, colour = false;
        for (int p : sgr) {
            bright |= (p >= 90 && p <= 97) || (p >= 100 && p <= 107);
            colour |= (p >= 30 && p <= 37) || (p >= 40 && p <= 47) || bright;
        }
        EXPECT_EQ(colour, std::string(c.what) != "none");
        EXPECT_EQ(bright, std::string(c.what) == "sixteen");
        EXPECT_EQ(sgr.count(7) > 0, std::string(c.what) == "none") << "reverse video for the bars";
    }
    for (const char* term : {"TERM=dumb", "TERM", "TERM="}) {
        SCOPED_TRACE(term);
        pty_session s({VORMIX1_BINARY, data}, 80, 24, "ru_RU.UTF-8", false, {term});
        EXPECT_TRUE(s.wait_for("в настоящем терминале или в окне")) << s.text();
        s.type("\r");                            // the failure's message waits for a key, as in DOS
        int status = s.finish();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(s.text().find("терминал не управляет экраном"), std::string::npos) << s.text();
        EXPECT_NE(s.text().find("в настоящем терминале или в окне"), std::string::npos) << s.text();
        EXPECT_EQ(s.output.find("\033[?1049h"), std::string::npos) << "no screen taken";
        EXPECT_EQ(file_bytes(data), original);
    }
}

// The display asked for, by --terminal and the two variables, against what
// is there: a display named that no window opens on (:97, no server) and a
// terminal that cannot drive the screen. Asked for, the terminal tells its
// own reason and the window its own; else the window's, as a display was named.
TEST_F(TerminalSession, TheDisplayAskedForTellsItsOwnReason)
{
    struct request_case {
        std::vector<std::string> options, environment;
        const char* reason;                   // the one told, UTF-8
        const char* not_told;
    };
    const char* dumb = "терминал не управляет экраном";
    const char* no_window = "Не открывается окно: ";
    const request_case cases[] = {
        {{"--terminal"}, {"DISPLAY=:97", "TERM=dumb"}, dumb, "дисплей"},
        {{}, {"DISPLAY=:97", "TERM=dumb", "VORMIX1_DISPLAY=terminal"}, dumb, "дисплей"},
        {{}, {"DISPLAY=:97", "TERM=dumb"}, no_window, dumb},
        {{}, {"DISPLAY=:97", "TERM=dumb", "VORMIX1_DISPLAY=window"}, no_window, dumb},
        {{}, {"DISPLAY=:97", "TERM=dumb", "VORMIX1_DISPLAY=either"}, no_window, dumb},
        {{}, {"VORMIX1_DISPLAY=window"}, no_window, "ни терминала"}, // the terminal not tried
    };
    std::string original = file_bytes(data);
    for (const request_case& c : cases) {
        std::vector<std::string> argv = {VORMIX1_BINARY};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(data);
        std::string trace;
        for (const std::string& e : c.environment) trace += e + " ";
        SCOPED_TRACE(trace + (c.options.empty() ? "" : c.options[0]));
        pty_session s(argv, 80, 24, "ru_RU.UTF-8", false, c.environment);
        EXPECT_TRUE(s.wait_for("Нажмите любую клавишу")) << s.text();
        s.type("\r");                           // the failure's message waits for a key, as in DOS
        int status = s.finish();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(s.text().find(c.reason), std::string::npos) << s.text();
        EXPECT_EQ(s.text().find(c.not_told), std::string::npos) << s.text();
        EXPECT_EQ(s.output.find("\033[?1049h"), std::string::npos) << "no screen taken";
        EXPECT_EQ(file_bytes(data), original);
    }
}

// VORMIX1_TERMINAL=text: the text screen on a terminal that shows kitty
// images, where the picture is shown otherwise.
TEST_F(TerminalSession, TextScreenAskedForOnAPictureTerminal)
{
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "VORMIX1_TERMINAL=text" : "no variable");
        std::vector<std::string> environment = {text ? "VORMIX1_TERMINAL=text" : "VORMIX1_TERMINAL"};
        pty_session s({VORMIX1_BINARY, "--terminal", data}, 240, 100, "ru_RU.UTF-8", false, environment);
        s.told_first = "\033_Gi=31;OK\033\\\033[6;13;6t";
        if (text) {
            EXPECT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
        } else {
            for (int waited = 0; s.output.find("\033_Ga=T,i=1") == std::string::npos && waited < 10000; waited += 50)
                s.pump(50);
        }
        EXPECT_EQ(s.output.find("\033_Ga=T,i=1") != std::string::npos, !text) << "a kitty image";
        s.type("\033y");
        int status = s.finish();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// SIGHUP (the ssh link dropping) while the edit box is open, and a crash: the
// data file as it was, the values rescued, the terminal given back with the
// rescue's message readable on it.
TEST_F(TerminalSession, SighupAndCrashGiveTheTerminalBack)
{
    struct ending_case { int signal_number; bool crash; };
    for (ending_case e : {ending_case{SIGHUP, false}, {SIGSEGV, true}}) {
        SCOPED_TRACE(strsignal(e.signal_number));
        std::string before = file_bytes(data);
        pty_session s({VORMIX1_BINARY, data}, 80, 24);
        ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
        s.type("\r12");
        ASSERT_TRUE(s.wait_for("ВВЕДИТЕ НОВОЕ ЗНАЧЕНИЕ")) << s.text();
        kill(s.pid, e.signal_number);
        int status = s.finish();
        if (e.crash) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 255);
        }
        EXPECT_EQ(file_bytes(data), before);
        EXPECT_TRUE(echo_on(s.master)) << "the terminal's modes given back";
        EXPECT_TRUE(s.wait_for("Значения сохранены в файле", 2000)) << s.text();
        EXPECT_EQ(s.text().find("ВВЕДИТЕ НОВОЕ ЗНАЧЕНИЕ"), std::string::npos) << "the alternate screen left";
        EXPECT_TRUE(mouse_given_back(s.output));
    }
}

// The console's messages in the terminal's character set: a KOI8-R terminal
// reads the rescue message in KOI8-R.
TEST_F(TerminalSession, ConsoleMessagesInKoi8r)
{
    pty_session s({VORMIX1_BINARY, data}, 80, 24, "ru_RU.KOI8-R");
    s.pump(3000);
    kill(s.pid, SIGTERM);
    s.finish();
    std::string koi8;
    const char* text = " Значения сохранены в файле "_cp866;
    for (int k = 0; text[k]; k++) {
        char out[3];
        koi8.append(out, charset_bytes(charset_koi8r, static_cast<uint8_t>(text[k]), out));
    }
    EXPECT_NE(s.output.find(koi8), std::string::npos);
    EXPECT_EQ(s.output.find("Значения"), std::string::npos) << "no UTF-8";
}

// The terminal stops reading: output stopped (XOFF, as a terminal's Ctrl+S or
// a stalled link's flow control does it), or the program's side left full
// (nobody reads the master). Returns the slave side kept open for it.
enum terminal_block { output_stopped, output_full };
static int block_terminal(int master, terminal_block how)
{
    int slave = open(ptsname(master), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    EXPECT_GE(slave, 0);
    if (how == output_stopped) {
        EXPECT_EQ(tcflow(slave, TCOOFF), 0);
        return slave;
    }
    // The kernel moves bytes on to the master's side a little later: full
    // once three rounds in a row take nothing more.
    const std::string junk(4096, 'x');
    for (int quiet = 0; quiet < 3;) {
        bool took = false;
        while (write(slave, junk.data(), junk.size()) > 0) took = true;
        EXPECT_EQ(errno, EAGAIN);
        quiet = took ? 0 : quiet + 1;
        usleep(50000);
    }
    return slave;
}

// The first line's value of data file bytes, or of a journal's (blanks after it).
static std::string first_value(const std::string& bytes)
{
    return bytes.substr(0, bytes.find_first_of(" \t\r"));
}

// A terminal that stops reading holds up no ending: SIGTERM while editing
// ends the run with the values in the journal, the answer yes saves and ends
// it, each within a bound that only a hang overruns, the terminal's modes
// given back though its output is not.
TEST_F(TerminalSession, ATerminalThatStopsReadingHoldsUpNoEnding)
{
    struct ending_case {
        const char* what;
        terminal_block block;
        bool sigterm;                         // else the answer yes at the exit box
    };
    const ending_case cases[] = {
        {"SIGTERM, output stopped", output_stopped, true},
        {"SIGTERM, output full", output_full, true},
        {"yes, output stopped", output_stopped, false},
        {"yes, output full", output_full, false},
    };
    const std::string original = file_bytes(data);
    const std::string saved = headless_save({key_enter, 0x0231, 0x0332, key_enter, key_esc, 0x1579});
    ASSERT_NE(first_value(saved), first_value(original));
    const std::string journal = data + ".vormix1-journal.txt";
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::copy_file(VORMIX1_TEST_DATA "/../../examples/steel.dat", data,
                                   std::filesystem::copy_options::overwrite_existing);
        for (const auto& entry : std::filesystem::directory_iterator(dir)) // a hung case's, killed
            if (entry.path().filename().string().find(".vormix1-") != std::string::npos)
                std::filesystem::remove(entry.path());
        pty_session s({VORMIX1_BINARY, "--terminal", data}, 80, 24);
        ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
        s.type("\r12\r");
        if (!c.sigterm) {
            s.type("\033");
            ASSERT_TRUE(s.wait_for("З А К О Н Ч И Т Ь")) << s.text();
        }
        s.pump(300);
        int slave = block_terminal(s.master, c.block);
        // Typed, the master not read: the editor's own drawing meets the blocked terminal too.
        const std::string keys = c.sigterm ? "\r3" : "y";
        ASSERT_EQ(write(s.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        if (c.sigterm) {
            usleep(300000);
            kill(s.pid, SIGTERM);
        }
        int status = s.finish(10000, true);
        close(slave);
        if (s.pid != -1) {
            ADD_FAILURE() << "the run still waits on the terminal after 10 s";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_TRUE(echo_on(s.master)) << "the terminal's modes given back";
        if (c.sigterm) {
            EXPECT_EQ(WEXITSTATUS(status), 255);
            EXPECT_EQ(file_bytes(data), original);
            EXPECT_EQ(first_value(file_bytes(journal)), first_value(saved));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(file_bytes(data), saved);
            EXPECT_FALSE(std::filesystem::exists(journal));
        }
    }
}

// The terminal's output held before the program starts: the screen it takes
// waits unseen, and SIGTERM still ends the run, the file as it was.
TEST_F(TerminalSession, ATerminalStoppedFromTheStartHoldsUpNoEnding)
{
    const std::string original = file_bytes(data);
    pty_session s({VORMIX1_BINARY, "--terminal", data}, 80, 24, "ru_RU.UTF-8", true);
    for (int waited = 0; waited < 10000 && echo_on(s.master); waited += 10) usleep(10000);
    ASSERT_FALSE(echo_on(s.master)) << "the terminal taken (raw), the ending signals with it";
    kill(s.pid, SIGTERM);
    int status = s.finish(10000, true);
    ASSERT_EQ(s.pid, -1) << "the run still waits on the terminal after 10 s";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(file_bytes(data), original);
    EXPECT_TRUE(echo_on(s.master)) << "the terminal's modes given back";
}

// A script's program on the side: its wait status and what it said on
// standard error.
struct side_run {
    int status;
    std::string said;
};
static side_run run_beside(const std::vector<std::string>& argv)
{
    int err[2];
    if (pipe(err) != 0) return {-1, ""};
    pid_t child = spawn(argv, {.err = err[1], .file = VORMIX1_BINARY, .no_display = true});
    close(err[1]);
    std::string said = read_until_closed(err[0]);
    return {wait_bounded(child, 60000), said};
}

static std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

static int exit_status(int wait_status)
{
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// A --set while an editor has the file open would be undone by the editor's
// save: it is refused with its own status, the editor named by its process,
// the file untouched; with --wait it lands once the editor has saved.
TEST_F(TerminalSession, SetWhileAnEditorHasTheFileOpen)
{
    std::string before = file_bytes(data);
    pty_session s({VORMIX1_BINARY, data}, 80, 24);
    ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
    std::vector<std::string> names = names_in(dir);
    side_run refused = run_beside({"vormix1", "--set", "1.1=250", data});
    EXPECT_EQ(3, exit_status(refused.status)) << refused.said;
    EXPECT_NE(refused.said.find("открыт в редакторе"), std::string::npos) << refused.said;
    EXPECT_NE(refused.said.find(std::to_string(s.pid)), std::string::npos) << "the editor's process named: " << refused.said;
    EXPECT_TRUE(before == file_bytes(data)) << "the refused set wrote the file";
    EXPECT_EQ(names, names_in(dir)) << "nothing written beside the file";

    int err[2];
    ASSERT_EQ(0, pipe(err));
    pid_t waiting = spawn({"vormix1", "--wait", "--set", "1.1=250", data},
                          {.err = err[1], .file = VORMIX1_BINARY, .no_display = true});
    close(err[1]);
    s.pump(1000);
    EXPECT_EQ(0, waitpid(waiting, nullptr, WNOHANG)) << "--wait went on while the editor had the file";
    s.type("\r12\r\033y"); // 1.1 = 12 typed, and the exit box answered yes
    int editor = s.finish();
    EXPECT_EQ(0, exit_status(editor));
    std::string said = read_until_closed(err[0]);
    EXPECT_EQ(0, exit_status(wait_bounded(waiting, 60000))) << said;
    std::string after = file_bytes(data);
    EXPECT_EQ(0u, after.find("250\r\n")) << "the set after the editor's save: " << after.substr(0, 40);
    EXPECT_EQ(before.substr(before.find('\n')), after.substr(after.find('\n'))) << "the other values kept";
}

// The first child of process (strace's traced program), or -1.
static pid_t first_child(pid_t process)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/task/" + std::to_string(process) + "/children");
    pid_t child = -1;
    in >> child;
    return child;
}

// An ending signal while the save is under way (each fsync slowed 2 s) waits
// the save out: the typed value is saved, the status is the save's, and
// nothing is left beside the file.
TEST_F(TerminalSession, EndingSignalDuringTheSaveWaitsItOut)
{
    if (!on_path("strace")) GTEST_SKIP() << "strace is not installed; it slows the save";
    pty_session s({"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                   "inject=fsync:delay_enter=2000000", VORMIX1_BINARY, data},
                  80, 24);
    ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:", 30000)) << s.text();
    pid_t program = first_child(s.pid);
    ASSERT_GT(program, 0);
    std::string before = file_bytes(data);
    s.type("\r12\r\033y");
    auto saving = [&] {
        for (const std::string& name : names_in(dir))
            if (name != "run.dat" && name.find("journal") == std::string::npos) return true;
        return false;
    };
    for (int waited = 0; !saving() && waited < 30000; waited += 50) s.pump(50);
    ASSERT_TRUE(saving()) << "no save under way: " << s.text();
    kill(program, SIGTERM);
    int status = s.finish(30000);
    EXPECT_EQ(0, exit_status(status)) << status;
    std::string after = file_bytes(data);
    EXPECT_EQ(0u, after.find("12\r\n")) << after.substr(0, 40);
    EXPECT_EQ(before.substr(before.find('\n')), after.substr(after.find('\n')));
    EXPECT_EQ(std::vector<std::string>{"run.dat"}, names_in(dir)) << "left beside the file";
}

// An editor started while a set has the file waits for the set to end (sets
// hold it for moments) and reads what the set wrote; it then holds the file,
// so the next set is refused, and its save finds the file as it read it.
TEST_F(TerminalSession, AnEditorStartedDuringASetReadsWhatTheSetWrote)
{
    std::string before = file_bytes(data);
    std::string set = "111" + before.substr(before.find('\r'));
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t setter = fork();
    if (setter == 0) { // as a set: the shared lock, then a new file renamed over the old one
        int fd = open(data.c_str(), O_RDONLY);
        if (fd < 0 || flock(fd, LOCK_SH) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
        usleep(1000000);
        std::ofstream(data + ".new", std::ios::binary) << set;
        _exit(std::rename((data + ".new").c_str(), data.c_str()) == 0 ? 0 : 1);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    close(ready[0]);
    pty_session s({VORMIX1_BINARY, data}, 80, 24);
    EXPECT_EQ(0, exit_status(wait_bounded(setter, 20000)));
    ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
    EXPECT_EQ(s.output.find("уже редактируется"), std::string::npos) << "the editor took the set for an editor";
    side_run refused = run_beside({"vormix1", "--set", "1.2=7", data});
    EXPECT_EQ(3, exit_status(refused.status)) << refused.said;
    s.type("\033y");
    EXPECT_EQ(0, exit_status(s.finish()));
    EXPECT_TRUE(set == file_bytes(data)) << "the editor read the file before the set wrote it";
    EXPECT_EQ(std::vector<std::string>{"run.dat"}, names_in(dir));
}

// The state letter of a process (/proc/PID/stat's third field: T stopped), 0 when gone.
static char process_state(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

// Ctrl+Z in an interactive bash, as vim and mc are stopped: the terminal
// given back to the shell (the main screen, the shell's prompt usable), the
// run stopped; then fg takes it again and redraws the screen whole, and the
// save goes on from there (bg stops it again); SIGTERM and SIGHUP while stopped (bash's kill
// continues the job for it) end the run with the typed value in the journal.
TEST_F(TerminalSession, CtrlZStopsTheRunAndFgTakesTheTerminalAgain)
{
    struct stop_case {
        const char* what;
        const char* after;                    // typed at the shell's prompt
        bool saves;                           // else the journal keeps the value
    };
    const stop_case cases[] = {
        {"fg", "fg\r", true},
        {"bg: stopped again, as it needs the terminal; then fg", "bg\r", true},
        {"SIGTERM while stopped", "kill -TERM %1\r", false},
        {"SIGHUP while stopped", "kill -HUP %1\r", false},
    };
    const std::string original = file_bytes(data);
    const std::string saved = headless_save({key_enter, 0x0231, 0x0332, key_enter, key_esc, 0x1579});
    const std::vector<text_cell> edited = headless_screen({key_enter, 0x0231, 0x0332, key_enter});
    const std::string journal = data + ".vormix1-journal.txt";
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::copy_file(VORMIX1_TEST_DATA "/../../examples/steel.dat", data,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(journal);
        pty_session s({"/bin/bash", "--norc", "--noprofile", "-i"}, 80, 24);
        s.type("PS1='shell> '\r");
        ASSERT_TRUE(s.wait_for("shell> ")) << s.text();
        s.type(std::string(VORMIX1_BINARY) + " --terminal " + data + "\r");
        ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
        s.type("\r12\r");
        ASSERT_TRUE(s.comes_to_show(edited));
        pid_t program = first_child(s.pid);
        ASSERT_GT(program, 0);
        size_t before_stop = s.output.size();
        s.type("\x1a");
        for (int waited = 0; process_state(program) != 'T' && waited < 10000; waited += 50) s.pump(50);
        ASSERT_EQ(process_state(program), 'T') << "not stopped:\n" << s.text();
        EXPECT_NE(s.output.find("\033[?1049l", before_stop), std::string::npos) << "the alternate screen left";
        EXPECT_TRUE(mouse_given_back(s.output));
        s.type("echo ok$((40+2))\r");
        EXPECT_TRUE(s.wait_for("ok42")) << "the shell's prompt works:\n" << s.text();
        s.type(c.after);
        if (std::string(c.after) == "bg\r") {
            s.pump(500);
            for (int waited = 0; process_state(program) != 'T' && waited < 10000; waited += 50) s.pump(50);
            ASSERT_EQ(process_state(program), 'T') << "runs on in the background:\n" << s.text();
            s.type("jobs\r");
            std::string after_bg = s.text().substr(s.text().find("shell> bg"));
            bool told = after_bg.find("Остановлен") != std::string::npos || after_bg.find("Stopped") != std::string::npos;
            EXPECT_TRUE(told) << "bash tells it stopped again:\n" << s.text(); // in its own words or English
            s.type("fg\r");
        }
        if (c.saves) {
            EXPECT_TRUE(s.comes_to_show(edited)) << "the screen redrawn whole on fg";
            EXPECT_FALSE(echo_on(s.master)) << "raw again";
            s.type("\033y");
        }
        for (int waited = 0; process_state(program) != 0 && process_state(program) != 'Z' && waited < 10000;
             waited += 50)
            s.pump(50);
        ASSERT_TRUE(process_state(program) == 0 || process_state(program) == 'Z') << "still runs:\n" << s.text();
        if (c.saves) {
            s.type("echo status=$?\r");
            EXPECT_TRUE(s.wait_for("status=0")) << s.text();
            EXPECT_EQ(file_bytes(data), saved);
            EXPECT_FALSE(std::filesystem::exists(journal));
        } else {
            EXPECT_EQ(file_bytes(data), original);
            EXPECT_EQ(first_value(file_bytes(journal)), first_value(saved));
            EXPECT_TRUE(s.wait_for("Значения сохранены в файле")) << s.text();
        }
    }
}

// A terminal that shows kitty images (the kitty query answered, cells of 6x13
// told): the page goes out as image 1, and the run's end deletes it, after the
// last image sent and before the screen it is on is left, so that it does not
// stay on the terminal: after the save and after a rescue (SIGTERM).
TEST_F(TerminalSession, TheKittyImageIsDeletedAtTheEnd)
{
    for (bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved" : "SIGTERM");
        pty_session s({VORMIX1_BINARY, "--terminal", data}, 240, 100);
        s.told_first = "\033_Gi=31;OK\033\\\033[6;13;6t";
        for (int waited = 0; s.output.find("\033_Ga=T,i=1") == std::string::npos && waited < 10000; waited += 50)
            s.pump(50);
        ASSERT_NE(s.output.find("\033_Ga=T,i=1"), std::string::npos) << "no kitty image sent";
        s.type("\033[B\033");
        s.pump(500);
        if (saved) s.type("y");
        else kill(s.pid, SIGTERM);
        int status = s.finish();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), saved ? 0 : 255);
        size_t last_image = s.output.rfind("\033_Ga="), deleted = s.output.rfind("\033_Ga=d,d=A");
        ASSERT_NE(deleted, std::string::npos) << "the image is not deleted";
        EXPECT_EQ(deleted, last_image) << "an image sent after the delete";
        EXPECT_LT(deleted, s.output.rfind("\033[?1049l")) << "deleted while its screen is shown";
    }
}

// CP866 text as a terminal of charset shows it.
static std::string in_charset(terminal_charset charset, const char* cp866)
{
    std::string bytes;
    for (int k = 0; cp866[k]; k++) {
        char out[3];
        bytes.append(out, charset_bytes(charset, static_cast<uint8_t>(cp866[k]), out));
    }
    return bytes;
}

// The exit box's and the recovery question's answers typed in KOI8-R, CP1251
// and CP866 terminals (as luit makes them of a UTF-8 one), and in a KOI8-R
// locale this system has not made, read by its name: a no ('н') goes back to
// editing, each yes key saves (the Latin ones, the same bytes in each, in the
// first); the recovery question's yes takes the journal's values.
TEST_F(TerminalSession, AnswersInEachCharacterSet)
{
    struct locale_case { const char* locale; terminal_charset charset; };
    const locale_case locales[] = {
        {"ru_RU.KOI8-R", charset_koi8r},
        {"ru_RU.CP1251", charset_cp1251},
        {"ru_RU.IBM866", charset_cp866},
        {"xx_XX.KOI8-R", charset_koi8r},
    };
    const char* const answers = "ДдыDdYy"_cp866;
    const int cyrillic_answers = 3;
    const std::string original = file_bytes(data);
    const std::string journal = data + ".vormix1-journal.txt";
    std::string journal_kept;
    {
        pty_session s({VORMIX1_BINARY, data}, 80, 24);
        ASSERT_TRUE(s.wait_for("ЗНАЧЕНИЕ:")) << s.text();
        s.type("\r12\r");
        s.pump(300);
        kill(s.pid, SIGTERM);
        s.finish();
        journal_kept = file_bytes(journal);
        ASSERT_EQ(first_value(journal_kept), "12");
        std::filesystem::remove(journal);
    }
    for (const locale_case& l : locales) {
        SCOPED_TRACE(l.locale);
        auto shown = [&](pty_session& s, const char* cp866) {
            std::string wanted = in_charset(l.charset, cp866);
            for (int waited = 0; s.output.find(wanted) == std::string::npos && waited < 10000; waited += 50)
                s.pump(50);
            return s.output.find(wanted) != std::string::npos;
        };
        for (int k = 0; answers[k] && (&l == &locales[0] || k < cyrillic_answers); k++) {
            SCOPED_TRACE(k);
            pty_session s({VORMIX1_BINARY, data}, 80, 24, l.locale);
            ASSERT_TRUE(shown(s, "ЗНАЧЕНИЕ:"_cp866));
            s.type("\033");
            ASSERT_TRUE(shown(s, "З А К О Н Ч И Т Ь"_cp866));
            s.output.clear();
            s.type(in_charset(l.charset, "н"_cp866));
            ASSERT_TRUE(shown(s, "ЗНАЧЕНИЕ:"_cp866)) << "no answer, no editing again";
            s.type("\033");
            s.type(in_charset(l.charset, std::string(1, answers[k]).c_str()));
            int status = s.finish();
            ASSERT_TRUE(WIFEXITED(status)) << "the answer did not end the run";
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(file_bytes(data), original);
        }
        std::ofstream(journal, std::ios::binary) << journal_kept;
        pty_session s({VORMIX1_BINARY, data}, 80, 24, l.locale);
        ASSERT_TRUE(shown(s, "НАБРАННЫХ ЗНАЧЕНИЙ"_cp866));
        s.type(in_charset(l.charset, "д"_cp866));
        ASSERT_TRUE(shown(s, "ЗНАЧЕНИЕ:"_cp866));
        s.pump(300);
        s.type("\033");
        s.type("y");
        int status = s.finish();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(first_value(file_bytes(data)), "12") << "the journal's value taken";
        std::filesystem::copy_file(VORMIX1_TEST_DATA "/../../examples/steel.dat", data,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}
