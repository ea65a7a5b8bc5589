// Where the page goes in the window: the 4:3 letterbox, the whole-pixel
// enlargement before the smooth step, and the window's first size.
#include <gtest/gtest.h>

#include "machine/window_geometry.h"

TEST(WindowGeometry, LetterboxIsTheLargestCentred4To3Rectangle)
{
    struct Case {
        int w, h;
        picture_rect expected;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},        // exactly 4:3
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
        {2560, 1600, {213, 0, 2133, 1600}},  // 2133.3 rounds down, centred
        {800, 1000, {0, 200, 800, 600}},     // tall: bars above and below
        {1001, 700, {34, 0, 933, 700}},      // 933.3
        {641, 1000, {0, 259, 641, 481}},     // 480.75 rounds up
        {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        picture_rect r = letterbox(c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
        EXPECT_LE(r.x + r.w, c.w);
        EXPECT_LE(r.y + r.h, c.h);
    }
}

// The enlargement is never smaller than the picture, and never a step larger
// than needed, so each page row becomes the same number of rows.
TEST(WindowGeometry, PrescaleIsTheSmallestWholeFactorReachingThePicture)
{
    struct Case {
        int w, h, fx, fy;
    } cases[] = {
        {640, 480, 1, 2}, {1280, 960, 2, 3}, {1440, 1080, 3, 4}, {640, 350, 1, 1}, {2133, 1600, 4, 5}, {100, 75, 1, 1},
    };
    for (const Case& c : cases) {
        int fx, fy;
        prescale_factors(picture_rect{0, 0, c.w, c.h}, &fx, &fy);
        EXPECT_EQ(fx, c.fx) << c.w;
        EXPECT_EQ(fy, c.fy) << c.h;
    }
}

TEST(WindowGeometry, FirstWindowIsAMultipleOf320x240WithinNineTenthsOfTheDesktop)
{
    struct Case {
        int desktop_w, desktop_h, w, h;
    } cases[] = {
        {1920, 1080, 1280, 960}, {1920, 1053, 960, 720}, {1600, 1200, 1280, 960}, {3840, 2160, 2560, 1920},
        {1366, 768, 640, 480},   {1024, 768, 640, 480},  {1280, 1024, 960, 720},  {800, 600, 640, 480},
        {320, 200, 640, 480},
    };
    for (const Case& c : cases) {
        int w, h;
        initial_window_size(c.desktop_w, c.desktop_h, &w, &h);
        EXPECT_EQ(w, c.w) << c.desktop_w << "x" << c.desktop_h;
        EXPECT_EQ(h, c.h) << c.desktop_w << "x" << c.desktop_h;
    }
}
