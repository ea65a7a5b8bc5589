// The claim on the end of the run shared by the platforms' signal files: one
// atomic phase, moved on by whoever gets there first.
#include "host/ending.h"

#include <atomic>
#include <cstdlib>

#include "host/signals.h"

enum ending_phase { phase_editing, phase_closing, phase_ending, phase_saved };

static std::atomic<int> phase;        // an ending_phase while the window is open
static std::atomic<int> saved_status; // the save's, once phase is phase_saved

void begin_editing_phase()
{
    phase = phase_editing;
}

bool begin_closing_phase()
{
    int expected = phase_editing;
    return phase.compare_exchange_strong(expected, phase_closing);
}

bool in_closing_phase()
{
    return phase == phase_closing;
}

bool claim_the_end()
{
    int expected = phase_editing;
    return phase.compare_exchange_strong(expected, phase_ending);
}

bool editing_over()
{
    int now = phase;
    return now == phase_closing || now == phase_saved;
}

void mark_saved(int status)
{
    saved_status = status;
    phase = phase_saved;
}

void end_if_saved()
{
    if (phase == phase_saved) std::_Exit(saved_status);
}
