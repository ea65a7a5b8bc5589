// The claim on the end of the run shared by the platforms' signal files: one
// atomic phase, moved on by whoever gets there first.
#include "host/ending.h"

#include <atomic>

#include "host/signals.h"

enum ending_phase { phase_editing, phase_closing, phase_ending };

static std::atomic<int> phase; // an ending_phase while the window is open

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

bool claim_the_end_while_open()
{
    return phase.exchange(phase_ending) != phase_ending;
}
