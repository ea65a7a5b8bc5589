// What of the shown page differs from what the back end last presented: a copy
// of the presented picture, compared row by row at present time, gives the
// changed rectangles in page pixels, exact whatever wrote the page.
#include "machine/changed_rects.h"

#include <cstring>

#include "machine/graphics.h"

// Rows closer than this many pixels side by side join one rectangle.
constexpr int join_gap = 16;

static uint8_t presented[screen_height][screen_width]; // the page as last presented
static bool presented_valid;                  // false: the next take gives the whole page
static unsigned long presented_changes;       // page_change_count() at the last present
static bool presented_once;                   // anything presented since start_presenting

void forget_presented_page()
{
    presented_valid = false;
}

// The changed pixels of one row, first and last, or false when it is the same.
static bool changed_span(const uint8_t* row, const uint8_t* before, int* first, int* last)
{
    if (std::memcmp(row, before, screen_width) == 0) return false;
    int a = 0, b = screen_width - 1;
    while (row[a] == before[a]) a++;
    while (row[b] == before[b]) b--;
    *first = a;
    *last = b;
    return true;
}

static bool joins(const page_rect& r, int y, int first, int last)
{
    return r.y + r.h == y && first <= r.x + r.w + join_gap && last + join_gap >= r.x;
}

// The span of row y goes into a rectangle ending on the row above that it
// nearly touches, else into a new one; with the list full, into the last.
static void add_span(page_rect* rects, int* count, int y, int first, int last)
{
    int k = *count - 1;
    while (k >= 0 && !joins(rects[k], y, first, last)) k--;
    if (k < 0 && *count < most_changed_rects) {
        rects[(*count)++] = {first, y, last - first + 1, 1};
        return;
    }
    page_rect& r = rects[k < 0 ? *count - 1 : k];
    int x0 = first < r.x ? first : r.x, x1 = last > r.x + r.w - 1 ? last : r.x + r.w - 1;
    r = {x0, r.y, x1 - x0 + 1, y - r.y + 1};
}

int take_changed_rects(page_rect* rects)
{
    const uint8_t* page = reinterpret_cast<const uint8_t*>(video_page(shown_page()));
    if (!presented_valid) {
        std::memcpy(presented, page, sizeof presented);
        presented_valid = true;
        rects[0] = {0, 0, screen_width, screen_height};
        return 1;
    }
    int count = 0;
    for (int y = 0; y < screen_height; y++) {
        int first, last;
        const uint8_t* row = page + screen_width * y;
        if (!changed_span(row, presented[y], &first, &last)) continue;
        add_span(rects, &count, y, first, last);
        std::memcpy(presented[y], row, screen_width);
    }
    return count;
}

void start_presenting()
{
    presented_once = false;
    forget_presented_page();
}

const uint8_t* take_page_to_present(page_rect* rects, int* count)
{
    *count = take_changed_rects(rects);
    // Handing out the page counts as a change, which this present already shows.
    const uint8_t* page = reinterpret_cast<const uint8_t*>(video_page(shown_page()));
    presented_changes = page_change_count();
    presented_once = true;
    return page;
}

bool shown_page_changed()
{
    return !presented_once || page_change_count() != presented_changes;
}
