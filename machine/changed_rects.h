// What of the shown page differs from what a window last presented, in page
// pixels, and when the shown page has changed since (changed_rects.cpp).
#pragma once

#include <cstdint>

struct page_rect {
    int x, y, w, h;                           // in page pixels
};
constexpr int most_changed_rects = 16;        // rects take_changed_rects fills at most

// The rectangles of the shown page that differ from what was last taken, and
// takes the page as presented; after forget_presented_page the whole page.
int take_changed_rects(page_rect* rects);
void forget_presented_page();
// A window's presents: from start_presenting on, the page to show with its
// changed rectangles, and whether the shown page changed since it was shown.
void start_presenting();
const uint8_t* take_page_to_present(page_rect* rects, int* count);
bool shown_page_changed();
