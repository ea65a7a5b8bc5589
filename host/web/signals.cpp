// How a run in the browser ends: no signal reaches a page and no thread but
// the editor's runs, so nothing but the editor itself ever ends the run and
// no claim on its end is to be taken (host/ending.cpp is the desktops'); a
// closed tab simply stops it, and the journal keeps the values.
#include "host/signals.h"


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
}

void stop_guarding_edits()
{
}

void resume_guarding_edits()
{
}

void save_is_done(int)
{
}

const char* termination_reason()
{
    return "Terminated";
}
