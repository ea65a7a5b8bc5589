// The claim on the end of the run shared by the platforms' signal files: one
// atomic phase, moved on by whoever gets there first. From the close or an
// ending on, the terminal's writes wait a bounded time.
#include "host/ending.h"

#include <atomic>
#include <cstdlib>

#include "host/journal_file.h"
#include "host/signals.h"
#include "host/terminal.h"

enum ending_phase { phase_editing, phase_closing, phase_ending, phase_saved };

static std::atomic<int> phase;        // an ending_phase while the window is open
static std::atomic<int> saved_status; // the save's, once phase is phase_saved

void begin_editing_phase()
{
    terminal_writes_bounded(false);
    phase = phase_editing;
}

bool begin_closing_phase()
{
    int expected = phase_editing;
    bool closing = phase.compare_exchange_strong(expected, phase_closing);
    if (closing) terminal_writes_bounded(true);
    return closing;
}

bool in_closing_phase()
{
    return phase == phase_closing;
}

bool claim_the_end()
{
    int expected = phase_editing;
    bool claimed = phase.compare_exchange_strong(expected, phase_ending);
    if (claimed) terminal_writes_bounded(true);
    return claimed;
}

bool editing_over()
{
    int now = phase;
    return now == phase_closing || now == phase_saved;
}

void mark_saved(int status)
{
    terminal_writes_bounded(true);
    saved_status = status;
    phase = phase_saved;
}

void end_if_saved()
{
    if (phase == phase_saved) std::_Exit(saved_status);
}

void rescue_crash_once(const char* reason)
{
    journal_in_crash();
    if (claim_the_end()) rescue_after_crash(reason);
}
