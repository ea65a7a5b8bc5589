// The claim on the end of the run shared by the platforms' signal files: one
// atomic phase, moved on by whoever gets there first. From the close or an
// ending on, the terminal's writes wait a bounded time.
#include "host/ending.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/journal_file.h"
#include "host/signals.h"
#include "host/terminal.h"

enum ending_phase { phase_editing, phase_closing, phase_ending, phase_saved };

static std::atomic<int> phase;        // an ending_phase while the window is open
static std::atomic<int> saved_status; // the save's, once phase is phase_saved

// A terminal that takes no more (a stalled link, a full pipe) holds an
// ending up at most this long in all, whatever it has to say.
constexpr int ending_wait_milliseconds = 3000;
static std::atomic<bool> bounded;                            // an ending began: writes wait at most wait_left
static std::atomic<int> wait_left{ending_wait_milliseconds}; // what is left of the ending's wait, in ms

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

bool close_for_the_save()
{
    if (editing_over()) return false;
    if (!begin_closing_phase()) wait_for_the_end();
    return true;
}

bool in_closing_phase()
{
    return phase == phase_closing;
}

// The ending thread ends the process; any other thread that lost the claim
// only has to keep out of its way.
void wait_for_the_end()
{
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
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

void terminal_writes_bounded(bool ending)
{
    if (!ending) wait_left = ending_wait_milliseconds;
    bounded = ending;
}

bool writes_bounded()
{
    return bounded;
}

int ending_wait_left()
{
    return wait_left;
}

void spend_ending_wait(int ms)
{
    wait_left -= ms;
}
