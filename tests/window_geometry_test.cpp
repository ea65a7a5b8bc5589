// Where the page goes in the window: the 4:3 letterbox, the whole-pixel
// enlargement before the smooth step, and the window's first size.
#include <gtest/gtest.h>

#include <vector>

#include "machine/window/window_geometry.h"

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

// The first place in the work area of the monitor the window opens on (a
// second monitor left of or above the first has negative coordinates):
// centred, each earlier window over the same file stepping it on by one
// caption, back to the area's corner where a step would leave the area.
TEST(WindowGeometry, FirstPlaceIsCentredInTheMonitorsAreaAndStepsPastEarlierWindows)
{
    struct Case {
        const char* what;
        int left, top, right, bottom, w, h, earlier, x, y;
    } cases[] = {
        {"primary", 0, 0, 1920, 1040, 1296, 1000, 0, 312, 20},
        {"monitor on the left", -1920, 0, 0, 1040, 1296, 1000, 0, -1608, 20},
        {"monitor above", 0, -1080, 1920, -40, 976, 759, 0, 472, -940},
        {"larger than the area", 100, 50, 900, 650, 976, 759, 0, 100, 50},
        {"second window", 0, 0, 1920, 1040, 976, 759, 1, 495, 163},
        {"third window", 0, 0, 1920, 1040, 976, 759, 2, 518, 186},
        {"step past the bottom", 0, 0, 1920, 1040, 1296, 1000, 1, 0, 0},
        {"then on from the corner", 0, 0, 1920, 1040, 1296, 1000, 2, 23, 23},
        {"right monitor, step past its right edge", 1920, 0, 2944, 1040, 976, 759, 3, 1943, 23},
    };
    for (const Case& c : cases) {
        int x, y;
        initial_window_position(c.left, c.top, c.right, c.bottom, c.w, c.h, c.earlier, 23, &x, &y);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

// The smooth step's samples along one axis: each picture pixel lies between
// two neighbouring page pixels, in order; and from twice the page's size on
// (and at 1x and 1.5x) the picture pixel at the centre of a page pixel's area
// takes that page pixel alone, so the picture shows its exact colour there.
TEST(WindowGeometry, SmoothSamplesTakeEachPagePixelAloneAtItsCentre)
{
    struct Axis {
        int page, from, to;                   // picture sizes from..to
    } axes[] = {{640, 1278, 4000}, {350, 698, 3000}, {640, 640, 640}, {640, 960, 960}, {350, 720, 720}};
    for (const Axis& a : axes)
        for (int size = a.from; size <= a.to; size++) {
            SCOPED_TRACE(::testing::Message() << a.page << " page pixels into " << size);
            int factor = (size + a.page - 1) / a.page;
            std::vector<smooth_sample> s(size);
            smooth_samples(size, a.page, factor, s.data());
            for (int d = 0; d < size; d++) {
                ASSERT_TRUE(s[d].second == s[d].first || s[d].second == s[d].first + 1) << d;
                ASSERT_TRUE(s[d].weight >= 0 && s[d].weight < 256) << d;
                ASSERT_TRUE(d == 0 || s[d].first >= s[d - 1].first) << d;
            }
            ASSERT_EQ(s[0].first, 0);
            ASSERT_EQ(s[size - 1].second, a.page - 1);
            for (int p = 0; p < a.page; p++) {
                const smooth_sample& c = s[(2 * p + 1) * size / (2 * a.page)];
                ASSERT_TRUE(c.first == p && (c.second == p || c.weight == 0)) << "page pixel " << p;
            }
        }
}

// What a changed run of page pixels reaches: every picture pixel with a sample
// in it (even one of no weight), and none other.
TEST(WindowGeometry, SmoothReachIsExactlyThePixelsTouched)
{
    struct Case {
        int page, size, first, last;
    } cases[] = {{640, 960, 0, 0}, {640, 960, 300, 307}, {640, 1333, 639, 639}, {350, 1050, 100, 109},
                 {350, 480, 0, 349}, {640, 2880, 17, 17}, {350, 720, 349, 349}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " " << c.first << ".." << c.last);
        std::vector<smooth_sample> s(c.size);
        smooth_samples(c.size, c.page, (c.size + c.page - 1) / c.page, s.data());
        int from, to;
        smooth_reach(s.data(), c.size, c.first, c.last, &from, &to);
        EXPECT_LT(from, to);
        for (int d = 0; d < c.size; d++) {
            bool touches = (s[d].first >= c.first && s[d].first <= c.last) ||
                           (s[d].second >= c.first && s[d].second <= c.last);
            bool inside = d >= from && d < to;
            EXPECT_EQ(inside, touches) << d;
        }
    }
}
