// How a run in the browser ends: no signal reaches a page, so the only
// endings are the editor's own; a closed tab simply stops it (the journal
// keeps the values). The phases are kept as on the desktop (host/ending.cpp).
#include "host/signals.h"

#include <emscripten.h>

#include "host/ending.h"

void ignore_write_signals()
{
}

void take_back_start_on_ending()
{
}

void block_ending_signals()
{
}

void restore_signal_mask()
{
}

void start_guarding_edits()
{
    begin_editing_phase();
}

// Nothing else can have claimed the run in a page.
void stop_guarding_edits()
{
    if (!editing_over()) begin_closing_phase();
}

void resume_guarding_edits()
{
    begin_editing_phase();
}

void save_is_done(int status)
{
    mark_saved(status);
}

// Only the editor's own thread runs here: a lost claim cannot happen, and
// waiting would hold the page; the run stops where it is.
void wait_for_the_end()
{
    emscripten_force_exit(255);
    __builtin_unreachable();
}

const char* termination_reason()
{
    return "Terminated";
}
