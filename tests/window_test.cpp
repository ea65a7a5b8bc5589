// The real window back end under an X server of the test's own (Xvfb): the shown
// page on the screen, keys typed with xdotool, the close button, signals to the
// real program, and the terminal console. Skips when Xvfb is not installed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "machine/cp866.h"
#include "machine/console.h"
#include "machine/graphics.h"
#include "machine/keys.h"
#include "machine/window/window.h"
#include "machine/window/window_sdl.h"
#include "support/file_check.h"
#include "support/ega_colours.h"
#include "support/process.h"
#include "support/temp.h"
#include "support/x_server.h"

// ---- Processes -------------------------------------------------------------------------

// Runs a program to its end within 30 s, its output into out_path (or nowhere);
// whether it ended with status 0.
static bool run(const std::vector<std::string>& args, const std::string& out_path = "/dev/null")
{
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = spawn(args, {.out = out});
    close(out);
    return ended_well(wait_bounded(child, 30000));
}

// The system's Python with its X library reads the screen from the server.
static const char* python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

struct screenshot {
    int width = 0, height = 0;
    std::string pixels;                       // 32 bits a pixel: blue, green, red, unused
    uint32_t rgb(int x, int y) const
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(pixels.data()) + 4 * (width * y + x);
        return uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
    }
};

static bool take_screenshot(screenshot* shot)
{
    std::string path = temp_path("screen");
    const char* script =
        "import sys\n"
        "from Xlib import display, X\n"
        "root = display.Display().screen().root\n"
        "g = root.get_geometry()\n"
        "image = root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff)\n"
        "sys.stdout.buffer.write(b'%d %d\\n' % (g.width, g.height) + image.data)\n";
    if (!run({python(), "-c", script}, path)) return false;
    std::string data = read_file(path);
    std::size_t line = data.find('\n');
    if (line == std::string::npos || std::sscanf(data.c_str(), "%d %d", &shot->width, &shot->height) != 2) return false;
    shot->pixels = data.substr(line + 1);
    return shot->pixels.size() == std::size_t(4) * shot->width * shot->height;
}

struct window_place {
    int x = 0, y = 0, w = 0, h = 0;
};

static bool find_window(window_place* place)
{
    std::string path = temp_path("geometry");
    if (!run({"xdotool", "search", "--sync", "--name", "vormix1$", "getwindowgeometry", "--shell"}, path)) return false;
    std::string text = read_file(path);
    auto field = [&](const char* name) {
        std::size_t at = text.find(std::string(name) + "=");
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + std::strlen(name) + 1);
    };
    *place = {field("X"), field("Y"), field("WIDTH"), field("HEIGHT")};
    return place->w > 0;
}

// No terminal keeps the program's console in these tests, so a run that did
// not save shows it in a box at its end: the mapped window of the dialog type,
// closed as a user would, Return on it. False when none came within 10 s.
static bool close_message_box()
{
    std::string path = temp_path("box");
    const char* script =
        "import time\n"
        "from Xlib import display, X\n"
        "d = display.Display()\n"
        "kind, dialog = d.intern_atom('_NET_WM_WINDOW_TYPE'), d.intern_atom('_NET_WM_WINDOW_TYPE_DIALOG')\n"
        "for _ in range(200):\n"
        "    for w in d.screen().root.query_tree().children:\n"
        "        p = w.get_full_property(kind, X.AnyPropertyType)\n"
        "        if p is not None and dialog in p.value and w.get_attributes().map_state == X.IsViewable:\n"
        "            print(w.id)\n"
        "            raise SystemExit(0)\n"
        "    time.sleep(0.05)\n"
        "raise SystemExit(1)\n";
    if (!run({python(), "-c", script}, path)) return false;
    std::string id = read_file(path);
    id.erase(id.find_last_not_of("\n") + 1);
    return run({"xdotool", "key", "--window", id, "Return"});
}

// Types keys into the window in the background; the test meanwhile waits for
// them in bioskey, which is what takes the window's events in.
static pid_t type_keys(const std::vector<std::string>& keys, const char* delay_ms = "12")
{
    std::vector<std::string> args = {"xdotool", "search", "--sync", "--name", "vormix1$", "windowfocus", "--sync",
                                     "key", "--delay", delay_ms};
    args.insert(args.end(), keys.begin(), keys.end());
    return spawn(args);
}

// Types one key and waits for it in bioskey: the code it must arrive as.
static void press(const char* key, uint16_t code, const char* why = "")
{
    pid_t typist = type_keys({key});
    EXPECT_EQ(bioskey(0), code) << key << " " << why;
    EXPECT_EQ(wait_bounded(typist, 30000), 0);
}

struct Window : ::testing::Test {
    x_server x;
    void SetUp() override
    {
        if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the window is not tested";
        if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed: the window is not tested";
        alarm(120); // a key that never comes ends the test instead of hanging it
        ASSERT_TRUE(start_x_server(&x)) << "Xvfb did not start";
    }
    void TearDown() override
    {
        closegraph();
        stop_x_server(&x);
        alarm(0);
    }
    static void open_window()
    {
        int16_t driver = 3, mode = 1;
        initgraph(&driver, &mode, " ");
        int16_t status = graphresult();
        ASSERT_EQ(status, 0) << grapherrormsg(status);
    }
};

// ---- The picture -------------------------------------------------------------------------

// Page 1, shown: sixteen stripes of the colours on top, four bands of the
// six-bit colour numbers below. Page 0, not shown, all red.
static void draw_pattern()
{
    setactivepage(0);
    setfillstyle(1, 4);
    bar(0, 0, 639, 349);
    setactivepage(1);
    for (int c = 0; c < 16; c++) {
        setfillstyle(1, c);
        bar(40 * c, 0, 40 * c + 39, 174);
    }
    const int16_t six_bit[4] = {56, 58, 60, 62};
    for (int b = 0; b < 4; b++) {
        setfillstyle(1, six_bit[b]);
        bar(160 * b, 175, 160 * b + 159, 349);
    }
    setvisualpage(1);
    setactivepage(0);
}

// The colour a page pixel shows as, in the middle of where it lands on the screen.
static uint32_t shown_at(const screenshot& shot, const window_place& picture, int page_x, int page_y)
{
    int x = picture.x + (2 * page_x + 1) * picture.w / 1280;
    int y = picture.y + (2 * page_y + 1) * picture.h / 700;
    return shot.rgb(x, y);
}

static void expect_pattern(const screenshot& shot, const window_place& picture)
{
    for (int c = 0; c < 16; c++)
        for (int y : {10, 87, 165}) EXPECT_EQ(shown_at(shot, picture, 40 * c + 20, y), ega_rgb[c]) << "stripe " << c << " y " << y;
    const int shown[4] = {8, 10, 12, 14};
    for (int b = 0; b < 4; b++)
        for (int y : {185, 262, 340}) EXPECT_EQ(shown_at(shot, picture, 160 * b + 80, y), ega_rgb[shown[b]]) << "band " << b;
    // The picture's edges: its first and last pixels are the page's, just outside is black.
    EXPECT_EQ(shot.rgb(picture.x, picture.y + 2), ega_rgb[0]);
    EXPECT_EQ(shot.rgb(picture.x + picture.w - 1, picture.y + 2), ega_rgb[15]);
    EXPECT_EQ(shot.rgb(picture.x + picture.w - 1, picture.y + picture.h - 1), ega_rgb[14]);
}

TEST_F(Window, ShowsTheVisualPageAsA4To3PictureLetterboxed)
{
    open_window();
    draw_pattern();
    press("Escape", 0x011B);

    window_place place;
    ASSERT_TRUE(find_window(&place));
    EXPECT_EQ(place.w, 1280) << "two times 640x480 fits nine tenths of 1600x1200";
    EXPECT_EQ(place.h, 960);
    screenshot shot;
    ASSERT_TRUE(take_screenshot(&shot));
    expect_pattern(shot, place);

    // A change of the page shows when the program next waits for a key.
    setvisualpage(0);
    press("Tab", 0x0F09);
    ASSERT_TRUE(take_screenshot(&shot));
    EXPECT_EQ(shown_at(shot, place, 320, 175), ega_rgb[4]) << "page 0 shown";
    setvisualpage(1);

    // Wider than 4:3: the same picture, 1280x960 between two black bars.
    ASSERT_TRUE(run({"xdotool", "search", "--name", "vormix1$", "windowsize", "--sync", "1600", "960"}));
    press("Return", 0x1C0D);
    ASSERT_TRUE(find_window(&place));
    ASSERT_EQ(place.w, 1600);
    ASSERT_TRUE(take_screenshot(&shot));
    window_place picture = {place.x + 160, place.y, 1280, 960};
    expect_pattern(shot, picture);
    for (int y : {0, 480, 959}) {
        EXPECT_EQ(shot.rgb(place.x + 159, place.y + y), 0u) << "left bar";
        EXPECT_EQ(shot.rgb(place.x + 1440, place.y + y), 0u) << "right bar";
        EXPECT_EQ(shot.rgb(place.x + 5, place.y + y), 0u) << "left bar";
    }
}

static void expect_sharp_lines(const screenshot& shot, const window_place& place)
{
    int first_strength = -1;
    for (int y = 5; y < 345; y += 10) {
        SCOPED_TRACE(y);
        int from = place.y + (y - 4) * place.h / 350, to = place.y + (y + 5) * place.h / 350;
        int strength = 0, lit_rows = 0, brightest = 0;
        for (int sy = from; sy < to; sy++) {
            int b = shot.rgb(place.x + place.w / 2, sy) & 0xFF;
            strength += b;
            lit_rows += b > 0;
            brightest = b > brightest ? b : brightest;
        }
        if (first_strength < 0) first_strength = strength;
        EXPECT_NEAR(strength, first_strength, first_strength / 8) << "lines show alike";
        EXPECT_LE(lit_rows, 4) << "a sharp line";
        EXPECT_GE(brightest, 0xF0) << "a sharp line";
    }
}

// Every page row becomes the same number of screen rows before the smooth step:
// a one-pixel line shows with the same strength wherever it is, and stays a
// sharp line of at most four screen rows with a row of full brightness.
TEST_F(Window, OnePixelLinesShowEvenlyAndSharp)
{
    for (bool render : {true, false}) {
        SCOPED_TRACE(render ? "the server scales (X Render)" : "the program scales (no X Render)");
        closegraph();
        stop_x_server(&x);
        ASSERT_TRUE(start_x_server(&x, "1600x1200x24", render));
        open_window();
        setfillstyle(1, 0);
        bar(0, 0, 639, 349);
        setfillstyle(1, 15);
        for (int y = 5; y < 345; y += 10) bar(0, y, 639, y);
        press("Escape", 0x011B);
        window_place place;
        ASSERT_TRUE(find_window(&place));
        screenshot shot;
        ASSERT_TRUE(take_screenshot(&shot));
        expect_sharp_lines(shot, place);
    }
}

// A typed digit changes one glyph of the page: its present sends that glyph's
// page pixels when the server scales, and the few window pixels they reach
// when the program does; neither the page nor the window as a whole.
TEST_F(Window, ADigitsPresentSendsOnlyWhatItChanged)
{
    struct Case {
        bool render;                          // the server has X Render
        unsigned long most;                   // pixels the digit's present may send
    } cases[] = {{true, 8 * 8}, {false, (8 * 2 + 2) * (8 * 960 / 350 + 4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.render ? "X Render" : "no X Render");
        closegraph();
        stop_x_server(&x);
        ASSERT_TRUE(start_x_server(&x, "1600x1200x24", c.render));
        open_window();
        EXPECT_EQ(window_server_scales(), c.render);
        setfillstyle(1, 1);
        bar(0, 0, 639, 349);
        press("Escape", 0x011B, "the first present");
        unsigned long before = window_pixels_sent;
        EXPECT_GE(before, 640ul * 350) << "the first present is the whole picture";
        setcolor(15);
        outtextxy(300, 170, "5");
        press("Escape", 0x011B, "the digit's present");
        unsigned long sent = window_pixels_sent - before;
        EXPECT_GT(sent, 0ul);
        EXPECT_LE(sent, c.most);
        window_place place;
        ASSERT_TRUE(find_window(&place));
        screenshot shot;
        ASSERT_TRUE(take_screenshot(&shot));
        EXPECT_EQ(shown_at(shot, place, 300, 200), ega_rgb[1]) << "the rest as it was";
        int lit = 0;
        for (int y = 170; y < 178; y++)
            for (int x = 300; x < 308; x++) lit += shown_at(shot, place, x, y) == ega_rgb[15];
        EXPECT_GT(lit, 8) << "the digit shows";
    }
}

// Presents without a key from the window: a key put straight into the BIOS
// buffer, which bioskey takes after the present of what changed.
static void present_changes()
{
    ASSERT_TRUE(key_buffer_put(key_esc));
    ASSERT_EQ(bioskey(0), key_esc);
}

// White lines on a black page, each present a few of them with unchanged page
// pixels on either side: rows (full width) or columns (one in each of eight
// bands of rows), on every other page row or column from first. What a line's
// present leaves stale beside it nothing later redraws, since its neighbours
// never change.
static void draw_lines(bool rows, int first)
{
    setactivepage(0);
    setvisualpage(0);
    setfillstyle(1, 0);
    bar(0, 0, 639, 349);
    present_changes();
    setfillstyle(1, 15);
    int lines = rows ? 175 : 320, per_present = 8, presents = (lines + per_present - 1) / per_present;
    for (int j = 0; j < presents; j++) {
        for (int i = 0; i < per_present; i++) {
            int at = first + 2 * (j + presents * i);
            if (rows && at < screen_height)
                bar(0, at, 639, at);
            else if (!rows && at < screen_width)
                bar(at, 44 * i, at, 44 * i + 39);
        }
        present_changes();
    }
}

// The window's pixels of two screenshots that differ: how many, and the first.
static int differing(const screenshot& a, const screenshot& b, const window_place& w, std::string* first)
{
    int count = 0;
    for (int y = w.y; y < w.y + w.h; y++)
        for (int x = w.x; x < w.x + w.w; x++)
            if (a.rgb(x, y) != b.rgb(x, y) && count++ == 0)
                *first = std::to_string(x - w.x) + ", " + std::to_string(y - w.y);
    return count;
}

struct present_case {
    const char* screen;                       // the Xvfb screen, "WxHxDEPTH"
    int w, h;                                 // the window, resized to it
    bool render;                              // the server has X Render
};

static void PrintTo(const present_case& c, std::ostream* out)
{
    *out << c.w << "x" << c.h << " on " << c.screen << (c.render ? " with" : " without") << " X Render";
}

struct PresentedParts : Window, ::testing::WithParamInterface<present_case> {};

// Presents of only the changed rectangles leave exactly the picture a full
// present (the window mapped again) draws, at the usual screen sizes and at a
// window filling its screen: the smooth step's reach at every edge is whole,
// whoever scales.
TEST_P(PresentedParts, GiveTheSamePictureAsAFullPresent)
{
    const present_case& c = GetParam();
    closegraph();
    stop_x_server(&x);
    ASSERT_TRUE(start_x_server(&x, c.screen, c.render));
    open_window();
    ASSERT_EQ(window_server_scales(), c.render);
    ASSERT_TRUE(run({"xdotool", "search", "--name", "vormix1$", "windowmove", "--sync", "0", "0", "windowsize",
                     "--sync", std::to_string(c.w), std::to_string(c.h)}));
    press("Escape", key_esc, "the resized window's first present");
    window_place place;
    ASSERT_TRUE(find_window(&place));
    ASSERT_EQ(place.w, c.w);
    ASSERT_EQ(place.h, c.h);
    for (bool rows : {true, false})
        for (int first : {0, 1}) {
            SCOPED_TRACE(std::string(rows ? "rows " : "columns ") + (first ? "odd" : "even"));
            unsigned long before = window_pixels_sent;
            draw_lines(rows, first);
            EXPECT_LT(window_pixels_sent - before, 3ul * c.w * c.h) << "presents of parts, not all";
            press("Escape", key_esc, "the last present on the screen");
            screenshot parts, whole;
            ASSERT_TRUE(take_screenshot(&parts));
            ASSERT_TRUE(run({"xdotool", "search", "--name", "vormix1$", "windowunmap", "--sync", "windowmap",
                             "--sync"}));
            press("Escape", key_esc, "the full present of the window mapped again");
            ASSERT_TRUE(take_screenshot(&whole));
            std::string at;
            EXPECT_EQ(differing(parts, whole, place, &at), 0) << "the first at " << at;
        }
}

static std::string present_case_name(const ::testing::TestParamInfo<present_case>& info)
{
    return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) +
           (info.param.render ? "_Render" : "_NoRender");
}

// The last: a window as large as its screen, as full screen makes it.
INSTANTIATE_TEST_SUITE_P(ScreenSizes, PresentedParts,
                         ::testing::Values(present_case{"1920x1080x24", 1920, 1080, true},
                                           present_case{"2560x1440x24", 2560, 1440, true},
                                           present_case{"1366x768x24", 1366, 768, true},
                                           present_case{"1000x750x24", 1000, 750, true},
                                           present_case{"1280x1024x24", 1280, 1024, true},
                                           present_case{"1920x1080x24", 1920, 1080, false},
                                           present_case{"2560x1440x24", 2560, 1440, false},
                                           present_case{"1366x768x24", 1366, 768, false},
                                           present_case{"1000x750x24", 1000, 750, false},
                                           present_case{"1280x1024x24", 1280, 1024, false}),
                         present_case_name);

// ---- Any depth of the display ------------------------------------------------------------------

// The screen at any depth as 8-bit RGB (r, g, b a pixel), by the window's
// visual: its masks, or at 8 bits the cells of the window's colour map (which
// a window manager would install while the window has the focus).
static bool take_rgb_screenshot(screenshot* shot)
{
    std::string id_path = temp_path("window_id");
    if (!run({"xdotool", "search", "--sync", "--name", "vormix1$"}, id_path)) return false;
    std::string id = read_file(id_path);
    std::string path = temp_path("screen_rgb");
    const char* script =
        "import sys\n"
        "from Xlib import display, X\n"
        "d = display.Display(); s = d.screen(); root = s.root\n"
        "g = root.get_geometry()\n"
        "image = root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff)\n"
        "f = [f for f in d.display.info.pixmap_formats if f.depth == image.depth][0]\n"
        "bpp, pad = f.bits_per_pixel, f.scanline_pad\n"
        "line = (g.width * bpp + pad - 1) // pad * pad // 8\n"
        "data, size = image.data, bpp // 8\n"
        "w = d.create_resource_object('window', int(sys.argv[1]))\n"
        "v = [v for e in s.allowed_depths for v in e.visuals if v.visual_id == w.get_attributes().visual][0]\n"
        "if image.depth > 8:\n"
        "    def channel(p, m):\n"
        "        shift = (m & -m).bit_length() - 1\n"
        "        top = m >> shift\n"
        "        return ((p & m) >> shift) * 255 * 2 // top + 1 >> 1\n"
        "    table = None\n"
        "else:\n"
        "    cells = w.get_attributes().colormap.query_colors(list(range(1 << image.depth)))\n"
        "    table = [(c.red >> 8, c.green >> 8, c.blue >> 8) for c in cells]\n"
        "out = bytearray()\n"
        "for y in range(g.height):\n"
        "    row = data[line * y:line * y + size * g.width]\n"
        "    for x in range(0, size * g.width, size):\n"
        "        p = int.from_bytes(row[x:x + size], 'little')\n"
        "        out += bytes(table[p] if table else\n"
        "                     (channel(p, v.red_mask), channel(p, v.green_mask), channel(p, v.blue_mask)))\n"
        "sys.stdout.buffer.write(b'%d %d\\n' % (g.width, g.height) + bytes(out))\n";
    if (!run({python(), "-c", script, id.substr(0, id.find('\n'))}, path)) return false;
    std::string data = read_file(path);
    std::size_t line = data.find('\n');
    if (line == std::string::npos || std::sscanf(data.c_str(), "%d %d", &shot->width, &shot->height) != 2) return false;
    std::string rgb = data.substr(line + 1);
    if (rgb.size() != std::size_t(3) * shot->width * shot->height) return false;
    shot->pixels.assign(std::size_t(4) * shot->width * shot->height, 0); // as take_screenshot has them
    for (std::size_t k = 0; k < std::size_t(shot->width) * shot->height; k++) {
        shot->pixels[4 * k] = rgb[3 * k + 2];
        shot->pixels[4 * k + 1] = rgb[3 * k + 1];
        shot->pixels[4 * k + 2] = rgb[3 * k];
    }
    return true;
}

struct depth_case {
    int depth;                                // of the Xvfb screen
    bool render;                              // the server has X Render
    int off_by;                               // how far a channel may be from the colour: the depth's steps
};

static void PrintTo(const depth_case& c, std::ostream* out)
{
    *out << c.depth << " bits " << (c.render ? "with" : "without") << " X Render";
}

struct AnyDepth : Window, ::testing::WithParamInterface<depth_case> {};

static bool near_colour(uint32_t shown, uint32_t wanted, int off_by)
{
    for (int shift : {0, 8, 16}) {
        int a = shown >> shift & 255, b = wanted >> shift & 255;
        if (a - b > off_by || b - a > off_by) return false;
    }
    return true;
}

// Whatever the display's depth, with Render or without, the page shows: each
// stripe and band of the pattern in its colour (within the depth's steps),
// black bars beside the picture.
TEST_P(AnyDepth, ThePageShowsInTheWindowsFormat)
{
    const depth_case& c = GetParam();
    closegraph();
    stop_x_server(&x);
    std::string screen = "1600x1200x" + std::to_string(c.depth);
    ASSERT_TRUE(start_x_server(&x, screen.c_str(), c.render));
    open_window();
    draw_pattern();
    press("Escape", key_esc);
    ASSERT_TRUE(run({"xdotool", "search", "--name", "vormix1$", "windowsize", "--sync", "1500", "960"}));
    press("Escape", key_esc, "the resized window's present");
    setvisualpage(0); // and a change of the page, presented by its parts
    press("Escape", key_esc);
    setvisualpage(1);
    press("Escape", key_esc);
    window_place place;
    ASSERT_TRUE(find_window(&place));
    screenshot shot;
    ASSERT_TRUE(take_rgb_screenshot(&shot));
    window_place picture = {place.x + 110, place.y, 1280, 960};
    for (int k = 0; k < 16; k++)
        for (int y : {10, 87, 165})
            EXPECT_TRUE(near_colour(shown_at(shot, picture, 40 * k + 20, y), ega_rgb[k], c.off_by))
                << "stripe " << k << " at " << y << ": " << std::hex << shown_at(shot, picture, 40 * k + 20, y);
    const int bands[4] = {8, 10, 12, 14};
    for (int b = 0; b < 4; b++)
        EXPECT_TRUE(near_colour(shown_at(shot, picture, 160 * b + 80, 262), ega_rgb[bands[b]], c.off_by))
            << "band " << b;
    for (int y : {0, 480, 959}) {
        EXPECT_EQ(shot.rgb(place.x + 109, place.y + y), 0u) << "left bar";
        EXPECT_EQ(shot.rgb(place.x + 1390, place.y + y), 0u) << "right bar";
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, AnyDepth,
                         ::testing::Values(depth_case{8, false, 13}, depth_case{8, true, 13}, depth_case{15, false, 5},
                                           depth_case{15, true, 5}, depth_case{16, false, 5}, depth_case{16, true, 5},
                                           depth_case{24, false, 0}, depth_case{24, true, 0},
                                           depth_case{30, false, 1}, depth_case{30, true, 1}),
                         [](const ::testing::TestParamInfo<depth_case>& info) {
                             return std::to_string(info.param.depth) + (info.param.render ? "_Render" : "_NoRender");
                         });

// ---- Keys ------------------------------------------------------------------------------------

TEST_F(Window, KeysArriveAsTheBiosGaveThem)
{
    open_window();
    struct Key {
        const char* name;                     // as xdotool names it
        uint16_t code;
    } us_keys[] = {
        {"Escape", 0x011B}, {"Return", 0x1C0D}, {"KP_Enter", 0x1C0D}, {"BackSpace", 0x0E08}, {"Tab", 0x0F09},
        {"shift+Tab", 0x0F00}, {"Up", 0x4800}, {"Down", 0x5000}, {"Home", 0x4700}, {"End", 0x4F00},
        {"Prior", 0x4900}, {"Next", 0x5100}, {"F1", 0x3B00}, {"l", 0x266C}, {"shift+l", 0x264C},
        {"ctrl+l", 0x260C}, {"alt+l", 0x2600}, {"period", 0x342E}, {"minus", 0x0C2D}, {"space", 0x3920},
    };
    std::vector<std::string> names;
    for (const Key& k : us_keys) names.push_back(k.name);
    pid_t typist = type_keys(names);
    for (const Key& k : us_keys) EXPECT_EQ(bioskey(0), k.code) << k.name;
    EXPECT_EQ(wait_bounded(typist, 30000), 0);
    EXPECT_EQ(bioskey(1), 0) << "one code a key";

    // A Russian layout: the characters it makes, with the scan codes of the keys.
    ASSERT_TRUE(run({"setxkbmap", "ru"})) << "setxkbmap ru";
    Key ru_keys[] = {
        {"Cyrillic_de", 0x26A4}, {"Cyrillic_DE", 0x2684}, {"Cyrillic_yeru", 0x1FEB},
        {"Cyrillic_ie", 0x14A5}, {"Cyrillic_IE", 0x1485},
    };
    names.clear();
    for (const Key& k : ru_keys) names.push_back(k.name);
    typist = type_keys(names);
    for (const Key& k : ru_keys) EXPECT_EQ(bioskey(0), k.code) << k.name;
    EXPECT_EQ(wait_bounded(typist, 30000), 0);
}

TEST_F(Window, BioskeyPeekTakesTheWindowsKeysAndLeavesThemQueued)
{
    open_window();
    pid_t typist = type_keys({"Up", "Down"});
    EXPECT_EQ(bioskey(0), 0x4800);
    EXPECT_EQ(wait_bounded(typist, 30000), 0);
    // Down was typed before xdotool ended; peeking takes it in without a wait.
    int peeked = 0;
    for (int tries = 0; tries < 500 && peeked == 0; tries++) {
        peeked = bioskey(1);
        if (peeked == 0) usleep(10000);
    }
    EXPECT_EQ(peeked, 0x5000);
    EXPECT_EQ(bioskey(1), 0x5000);
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 0x50);
}

// A burst of keys while the program takes none: far more than the BIOS buffer's
// 15 and the window's backlog; every one arrives, in order, and a peek sees
// each before it is taken.
TEST_F(Window, KeysBeyondTheBufferWaitAndArriveInOrder)
{
    open_window();
    const char* letters = "qwertyuiopasdfghjklzxcvbnm";
    std::vector<std::string> names;
    std::string wanted;
    for (int k = 0; k < 150; k++) {
        char c = letters[(k * 7) % 26];
        names.push_back(std::string(1, c));
        wanted += c;
    }
    pid_t typist = type_keys(names, "0");
    ASSERT_EQ(wait_bounded(typist, 30000), 0);
    std::string got;
    for (std::size_t k = 0; k < wanted.size(); k++) {
        int peeked = 0;
        for (int tries = 0; tries < 500 && peeked == 0; tries++) {
            peeked = bioskey(1);
            if (peeked == 0) usleep(10000);
        }
        if (peeked == 0) {
            ADD_FAILURE() << "key " << k << " never came";
            break;
        }
        int key = bioskey(0);
        EXPECT_EQ(peeked, key) << "key " << k;
        got += static_cast<char>(key & 0xFF);
    }
    EXPECT_EQ(got, wanted);
    usleep(100000);
    EXPECT_EQ(bioskey(1), 0) << "one code a key";
}

// The close button gives one key_close (Alt+F4's code, which the editor takes
// as Esc, keeping a number half typed); the window stays until the program
// closes it.
TEST_F(Window, CloseButtonGivesOneCloseKey)
{
    open_window();
    std::string id_path = temp_path("id");
    ASSERT_TRUE(run({"xdotool", "search", "--sync", "--name", "vormix1$"}, id_path));
    std::string id = read_file(id_path);
    const char* script =
        "import sys\n"
        "from Xlib import display, X, protocol\n"
        "d = display.Display()\n"
        "w = d.create_resource_object('window', int(sys.argv[1]))\n"
        "close = protocol.event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'),\n"
        "    data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))\n"
        "w.send_event(close)\n"
        "d.sync()\n";
    ASSERT_TRUE(run({python(), "-c", script, id.substr(0, id.find('\n'))}));
    EXPECT_EQ(bioskey(0), key_close);
    press("Return", 0x1C0D, "(no second close key before the next key)");
}

// A program that takes the clipboard and the primary selection and then
// never answers for them: asking gives no text, and the run goes on with
// its keys instead of waiting for ever (the test's alarm would end it).
TEST_F(Window, ASilentClipboardOwnerGivesNoText)
{
    open_window();
    const char* script =
        "import sys, time\n"
        "from Xlib import display, X\n"
        "d = display.Display()\n"
        "w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)\n"
        "for name in ('CLIPBOARD', 'PRIMARY'):\n"
        "    w.set_selection_owner(d.intern_atom(name), X.CurrentTime)\n"
        "d.sync()\n"
        "print('owned', flush=True)\n"
        "time.sleep(60)\n";
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t owner = spawn({python(), "-c", script}, {.out = pipe_ends[1]});
    close(pipe_ends[1]);
    std::string said;
    bool owned = read_bounded(pipe_ends[0], &said, 20000, "owned");
    close(pipe_ends[0]);
    ASSERT_TRUE(owned) << said;
    for (bool primary : {false, true}) {
        char text[64] = "left over";
        EXPECT_EQ(display_clipboard_text(primary, text, sizeof text), 0) << (primary ? "primary" : "clipboard");
        EXPECT_STREQ(text, "");
    }
    press("Return", 0x1C0D, "the keys after the silent owner");
    kill(owner, SIGKILL);
    wait_bounded(owner, 5000);
}

// ---- Signals to the real program --------------------------------------------------------------

static bool holds_one_to_167(const std::string& text)
{
    std::stringstream numbers(text);
    double value;
    for (int i = 1; i <= 167; i++)
        if (!(numbers >> value) || value != i) return false;
    return !(numbers >> value);
}

TEST_F(Window, SignalsEndTheProgramWithoutTouchingTheDataFile)
{
    // The last case: a second signal right behind the first must not cut the rescue short.
    // Every signal that signal(7) says ends a process, but the crashes and the
    // two the program ignores for its writes (SIGPIPE, SIGXFSZ).
    struct signal_case { int first, second; };
    std::vector<signal_case> cases = {
        {SIGINT, 0}, {SIGTERM, 0}, {SIGHUP, 0}, {SIGQUIT, 0}, {SIGUSR1, 0}, {SIGUSR2, 0}, {SIGALRM, 0},
        {SIGVTALRM, 0}, {SIGPROF, 0}, {SIGXCPU, 0}, {SIGPWR, 0}, {SIGSTKFLT, 0}, {SIGIO, 0},
        {SIGTERM, SIGINT}, {SIGUSR1, SIGQUIT}};
    for (int s = SIGRTMIN; s <= SIGRTMAX; s++) cases.push_back({s, 0});
    for (const auto& c : cases) {
        int s = c.first;
        SCOPED_TRACE(std::string(strsignal(s)) + (c.second != 0 ? " and then another" : ""));
        std::string dir = temp_path("rescue_" + std::to_string(s) + "_" + std::to_string(c.second));
        ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::string data = dir + "/values.dat";
        {
            std::ofstream out(data);
            for (int i = 0; i < 167; i++) out << i + 1 << "\n";
        }
        std::string before = read_file(data);
        setenv("TMPDIR", dir.c_str(), 1);
        std::string console = dir + "/console";
        int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t program = spawn({VORMIX1_BINARY, data}, {.out = out});
        close(out);
        unsetenv("TMPDIR");
        window_place place;
        ASSERT_TRUE(find_window(&place));
        kill(program, s);
        // A second signal ends the run at once once the values are safe; else the box waits.
        if (c.second != 0) kill(program, c.second);
        else EXPECT_TRUE(close_message_box()) << "no message box";
        int status = wait_bounded(program, 30000);
        ASSERT_NE(status, -1) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 255);
        EXPECT_EQ(read_file(data), before);
        std::string printed = read_file(console);
        // Two signals that wait together are taken lowest number first: either may be the reason.
        auto named = [&](int n) {
            if (n == 0) return false;
            std::string reason = sigdescr_np(n) != nullptr ? sigdescr_np(n) : strsignal(n); // real-time: no description
            return printed.rfind(" Файл не записан: " + data + " (" + reason + ")\n", 0) == 0;
        };
        EXPECT_TRUE(named(s) || named(c.second)) << printed;
        // The values went to a rescue file in the temporary directory.
        std::string listing_path = dir + "/listing";
        ASSERT_TRUE(run({"ls", dir}, listing_path));
        std::string listing = read_file(listing_path);
        bool rescued = false;
        std::stringstream names(listing);
        std::string name;
        while (std::getline(names, name))
            if (name != "values.dat" && name != "console" && name != "listing")
                rescued = rescued || holds_one_to_167(read_file(dir + "/" + name));
        EXPECT_TRUE(rescued) << listing;
    }
}

// A signal ignored when the program starts (nohup) stays ignored: the run goes
// on; the next signal still ends it with the rescue.
TEST_F(Window, ASignalIgnoredAtTheStartStaysIgnored)
{
    std::string dir = temp_path("nohup");
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::string data = dir + "/values.dat";
    {
        std::ofstream out(data);
        for (int i = 0; i < 167; i++) out << i + 1 << "\n";
    }
    pid_t program = spawn({"sh", "-c", "trap '' HUP; exec \"$0\" \"$1\"", VORMIX1_BINARY, data});
    window_place place;
    ASSERT_TRUE(find_window(&place));
    kill(program, SIGHUP);
    usleep(500000);
    EXPECT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "SIGHUP ended the run";
    kill(program, SIGTERM);
    EXPECT_TRUE(close_message_box()) << "no message box";
    int status = wait_bounded(program, 30000);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255);
    EXPECT_TRUE(holds_one_to_167(read_file(data + ".vormix1-journal.txt")));
    system(("rm -rf '" + dir + "'").c_str());
}

// ---- No display, and the console -------------------------------------------------------------

TEST(NoDisplay, InitgraphFailsWithAOneLineReason)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    int16_t driver = 3, mode = 1;
    initgraph(&driver, &mode, " ");
    int16_t status = graphresult();
    EXPECT_LT(status, 0);
    std::string reason = grapherrormsg(status);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    EXPECT_EQ(graphresult(), 0);
}

TEST(Console, PrintsUtf8AndKeepsBells)
{
    ::testing::internal::CaptureStdout();
    console_print("\n Новый файл: ╔═╗ №\n\a\a"_cp866);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n Новый файл: ╔═╗ №\n\a\a");
}

// Before graphics getch reads the terminal; without one (CI, a pipe, /dev/null)
// it returns at once instead of waiting for a person.
TEST(Console, GetchWithoutATerminalReturnsAtOnce)
{
    alarm(60);
    int saved = dup(0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    dup2(fds[0], 0);                          // a pipe that stays open and empty
    EXPECT_EQ(getch(), 27);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    EXPECT_EQ(getch(), 27);
    dup2(saved, 0);
    close(null);
    close(fds[0]);
    close(fds[1]);
    close(saved);
    alarm(0);
}

TEST(Console, GetchReadsOneKeyFromTheTerminalAndLeavesItAsItWas)
{
    alarm(60);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios before;
    ASSERT_EQ(tcgetattr(terminal, &before), 0);
    int saved = dup(0);
    dup2(terminal, 0);
    struct Case {
        const char* typed;
        int character;
    } cases[] = {{"ж", 0xA6}, {"q", 'q'}, {"\x1b[A", 27}};
    for (const Case& c : cases) {
        ASSERT_EQ(write(master, c.typed, std::strlen(c.typed)), ssize_t(std::strlen(c.typed)));
        EXPECT_EQ(getch(), c.character) << c.typed;
        termios after;
        ASSERT_EQ(tcgetattr(terminal, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo and line mode back";
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    }
    dup2(saved, 0);
    close(saved);
    close(terminal);
    close(master);
    alarm(0);
}
