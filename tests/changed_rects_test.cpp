// The changed rectangles of the shown page the window back end presents: every
// pixel that changed lies in one of them, whatever drew it, and nothing is
// reported when nothing changed.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "machine/graphics.h"
#include "machine/headless/headless.h"

typedef std::vector<uint8_t> pixels;

static pixels shown_pixels()
{
    const uint8_t* first = video_page(shown_page())[0];
    return pixels(first, first + screen_width * screen_height);
}

static void expect_covered(const pixels& before, const pixels& after, const page_rect* rects, int count)
{
    ASSERT_LE(count, most_changed_rects);
    for (int k = 0; k < count; k++) {
        EXPECT_GE(rects[k].x, 0);
        EXPECT_GE(rects[k].y, 0);
        EXPECT_LE(rects[k].x + rects[k].w, screen_width);
        EXPECT_LE(rects[k].y + rects[k].h, screen_height);
    }
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++) {
            if (before[screen_width * y + x] == after[screen_width * y + x]) continue;
            bool inside = false;
            for (int k = 0; k < count && !inside; k++)
                inside = x >= rects[k].x && x < rects[k].x + rects[k].w && y >= rects[k].y && y < rects[k].y + rects[k].h;
            ASSERT_TRUE(inside) << "pixel " << x << ", " << y << " changed outside every rectangle";
        }
}

struct ChangedRects : ::testing::Test {
    page_rect rects[most_changed_rects];
    void SetUp() override
    {
        headless_reset();
        int16_t driver = 3, mode = 1;
        initgraph(&driver, &mode, " ");
        forget_presented_page();
        ASSERT_EQ(take_changed_rects(rects), 1);
        EXPECT_EQ(rects[0].w * rects[0].h, screen_width * screen_height) << "first the whole page";
    }
};

// Random bars, texts, direct writes into video memory (as the cell copy
// makes them) and page switches, a few at a time between two takes.
TEST_F(ChangedRects, EveryChangedPixelIsInARectangle)
{
    std::mt19937 random(13);
    auto any = [&](int n) { return static_cast<int>(random() % n); };
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        pixels before = shown_pixels();
        for (int step = any(6); step >= 0; step--) {
            setactivepage(any(2));
            switch (any(4)) {
            case 0:
                setfillstyle(1, any(16));
                bar(any(700) - 30, any(380) - 15, any(700) - 30, any(380) - 15);
                break;
            case 1:
                setcolor(any(16));
                outtextxy(any(660) - 10, any(360) - 5, "07.5e+3");
                break;
            case 2:
                video_page(any(2))[any(page_cells - 1)][any(8)] = static_cast<uint8_t>(any(16));
                break;
            case 3:
                setvisualpage(any(2));
            }
        }
        pixels after = shown_pixels();
        int count = take_changed_rects(rects);
        expect_covered(before, after, rects, count);
        if (before == after) {
            EXPECT_EQ(count, 0);
        }
        EXPECT_EQ(take_changed_rects(rects), 0) << "taken: nothing changed since";
    }
}

// Two changes far apart stay two small rectangles, not one spanning both.
TEST_F(ChangedRects, ChangesFarApartStayApart)
{
    setfillstyle(1, 14);
    bar(10, 10, 17, 17);
    bar(600, 300, 607, 307);
    int count = take_changed_rects(rects);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(rects[0].w * rects[0].h + rects[1].w * rects[1].h, 2 * 64);
}

// Far more separate changes than the list holds: it is filled to its bound and
// not one rectangle beyond (the entries after it keep their mark, and the list
// lives alone on the heap, where AddressSanitizer sees a write past it), and
// every change still lies in one of its rectangles.
TEST_F(ChangedRects, MoreChangesThanTheListHoldsStayWithinIt)
{
    pixels before = shown_pixels();
    setfillstyle(1, 14);
    for (int k = 0; k < 3 * most_changed_rects; k++) bar(5 * k % 600, 7 * k, 5 * k % 600 + 3, 7 * k + 2);
    pixels after = shown_pixels();
    const page_rect mark = {-1, -1, -1, -1};
    std::vector<page_rect> guarded(2 * most_changed_rects, mark);
    int count = take_changed_rects(guarded.data());
    EXPECT_EQ(count, most_changed_rects);
    for (int k = most_changed_rects; k < 2 * most_changed_rects; k++) EXPECT_EQ(guarded[k].x, -1) << "entry " << k;
    expect_covered(before, after, guarded.data(), count);
    auto alone = std::make_unique<page_rect[]>(most_changed_rects);
    setfillstyle(1, 2);
    for (int k = 0; k < 3 * most_changed_rects; k++) bar(5 * k % 600, 7 * k, 5 * k % 600 + 3, 7 * k + 2);
    EXPECT_EQ(take_changed_rects(alone.get()), most_changed_rects);
}

// A back end whose screen lost the picture draws it whole from what
// take_page_to_present gives, and that counts as the present: the display's
// next one draws only what changed after it, paced from its time, and a
// display opened anew presents before anything changes.
TEST_F(ChangedRects, APageTakenToPresentIsThePresentedOne)
{
    presents_anew();
    EXPECT_TRUE(shown_page_changed()) << "nothing presented yet on a display opened anew";
    bar(10, 10, 17, 17);
    page_to_present whole = take_page_to_present(1234);
    EXPECT_FALSE(shown_page_changed());
    EXPECT_EQ(last_present_ms(), 1234u);
    ASSERT_EQ(whole.count, 1);
    EXPECT_EQ(whole.rects[0].w * whole.rects[0].h, screen_width * screen_height) << "after presents_anew: all of it";
    EXPECT_EQ(whole.page, video_page(shown_page())[0]); // handing out the page counts as a change
    take_page_to_present(1250);
    EXPECT_FALSE(shown_page_changed());
    setfillstyle(1, 4);
    bar(600, 300, 607, 307);
    EXPECT_TRUE(shown_page_changed());
    page_to_present next = take_page_to_present(1300);
    ASSERT_EQ(next.count, 1);
    EXPECT_EQ(next.rects[0].x, 600);
    EXPECT_EQ(next.rects[0].w * next.rects[0].h, 64) << "only what changed since the one taken";
    EXPECT_EQ(take_page_to_present(1400).count, 0);
}
