// The headless machine as the tests, fuzzers and benchmarks use it: chosen as
// their only back end (headless_machine.cpp), its pages' state read back, and
// graphics opened or the run ended.
#pragma once

#include <cstdlib>

#include "machine/headless/headless.h"
#include "screen/layout.h"

int headless_active_page();
int headless_visual_page();
int headless_color();                         // as set by setcolor
int headless_fill_color();                    // as set by setfillstyle

// Returns only with graphics open; else the message, a key and exit 1.
inline void open_graphics()
{
    if (!start_graphics()) std::exit(1);
}
