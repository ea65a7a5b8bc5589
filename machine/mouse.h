// The mouse of the window: a click or a turn of the wheel, in page pixels,
// waiting one at a time in its place among the keys, for the one reader that
// takes the mouse too; every other key read passes it over.
#pragma once

#include <cstdint>

enum mouse_kind { mouse_click = 1, mouse_wheel = 2 };

struct mouse_event {
    mouse_kind kind;
    int x, y;                                 // a click's page pixel
    int clicks;                               // a click: 1, or 2 for the second of a double click
    int steps;                                // the wheel: notches away from the user (up), negative towards
};

// The next key (true, its BIOS code in key), or the mouse event that came
// before any key still waiting (false): keys and mouse in the order they came.
bool read_key_or_mouse(uint16_t* key, mouse_event* event);

// ---- For the back ends ----------------------------------------------------------

// A mouse event taken in; the window takes in nothing more while one waits,
// so it keeps its place after the keys before it.
void mouse_event_put(const mouse_event& event);
bool mouse_event_waits();
// Whether the key wait returns for a mouse event: only the mouse's reader
// waits for one; for any other the waiting one is dropped here.
bool mouse_event_for_the_wait();
void mouse_reset();                           // none waiting
