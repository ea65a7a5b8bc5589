// The ending signals on POSIX: blocked from before the window's threads start,
// taken by one thread of ours with sigwait while editing; the crash handlers.
// The claim that lets exactly one of them, or the normal close, end the run is
// host/ending.cpp.
#include "host/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <csignal>
#include <cstring>

#include "host/ending.h"
#include "host/journal_file.h"

// The signals whose default action leaves the process running (it ignores,
// stops or continues it) and the one no process can take; every other signal
// ends the process by default, and so ends the run unless it was ignored at
// the start (nohup). The crashes are apart: the faults that strike a thread
// by themselves, which no other thread can take for it.
constexpr int lasting_signal_numbers[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGSTOP,
                                          SIGTSTP, SIGTTIN, SIGTTOU, SIGKILL};
constexpr int crash_signal_numbers[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int crash_signal_count = sizeof crash_signal_numbers / sizeof crash_signal_numbers[0];

static sigset_t previous_mask;                // the signal mask before the window opened
static sigset_t taken_signals;                // the ending signals, as found when they were blocked
static bool signals_blocked;                  // they are, from before the window opened
static pthread_t signal_taker;                // takes the ending signals while editing
static bool signal_taker_running;             // signal_taker was started and not yet joined
static struct sigaction previous_crash_actions[crash_signal_count]; // before the editing began
static bool taking_back_start;                // the ending signals take the journal's start back

void ignore_write_signals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

const char* termination_reason()
{
    return sigdescr_np(SIGTERM);
}

// The C library's description, or for a real-time signal, which has none,
// the words strsignal uses (async-signal-safe: no locale, no allocation).
static const char* signal_reason(int signal_number)
{
    static char real_time[32] = "Real-time signal "; // the number is put after the words
    const char* words = sigdescr_np(signal_number);
    if (words != nullptr) return words;
    int number = signal_number - SIGRTMIN, at = 17;
    if (number >= 10) real_time[at++] = static_cast<char>('0' + number / 10);
    real_time[at++] = static_cast<char>('0' + number % 10);
    real_time[at] = 0;
    return real_time;
}

// The ending signals stay blocked in every thread, SDL's own included, from
// before SDL starts; one thread of ours takes them with sigwait and does the
// rescue itself. It never waits on the display, so a stalled link cannot hold
// it up, and no handler runs in the middle of SDL or malloc.
static bool among(int signal_number, const int* numbers, int count)
{
    for (int k = 0; k < count; k++)
        if (numbers[k] == signal_number) return true;
    return false;
}

// From 1 to SIGRTMAX, past the ones the C library keeps for its threads
// (from 32, after the classic signals, to below SIGRTMIN).
static sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number = 1; signal_number <= SIGRTMAX; signal_number++) {
        if (signal_number >= 32 && signal_number < SIGRTMIN) continue;
        if (among(signal_number, lasting_signal_numbers, std::size(lasting_signal_numbers))) continue;
        if (among(signal_number, crash_signal_numbers, crash_signal_count)) continue;
        struct sigaction action;
        if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        sigaddset(&set, signal_number);
    }
    return set;
}

// A handler that runs with every signal blocked.
static struct sigaction handled_by(void (*handler)(int), int flags)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    return action;
}

// The signal is blocked in its handler: raised again, it ends the run by its
// default action once the handler returns.
static void end_start(int signal_number)
{
    undo_journal_start();
    raise(signal_number);
}

// Blocked once the back end starts, the signals go to the taker instead; one
// that waited while a start failed comes here when they are released.
void take_back_start_on_ending()
{
    if (taking_back_start) return;
    taking_back_start = true;
    sigset_t set = ending_signals();
    struct sigaction action = handled_by(end_start, SA_RESETHAND);
    for (int signal_number = 1; signal_number <= SIGRTMAX; signal_number++)
        if (sigismember(&set, signal_number) == 1) sigaction(signal_number, &action, nullptr);
}

void block_ending_signals()
{
    taken_signals = ending_signals();
    pthread_sigmask(SIG_BLOCK, &taken_signals, &previous_mask);
    signals_blocked = true;
}

void restore_signal_mask()
{
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    signals_blocked = false;
}

// The first signal ends the run; those behind it are swallowed. Once the
// window has begun to close for the save the taker ends, and signals stay
// pending, unseen, until the save has ended the run.
static void* take_signals(void*)
{
    for (;;) {
        int signal_number = 0;
        if (sigwait(&taken_signals, &signal_number) != 0) continue;
        if (claim_the_end()) end_unsaved(signal_reason(signal_number));
        if (in_closing_phase()) return nullptr;
    }
}

static void start_taking_signals()
{
    signal_taker_running = pthread_create(&signal_taker, nullptr, take_signals, nullptr) == 0;
}

// The taker is woken with one of its signals and ends; the signals stay
// blocked until the run ends.
static void stop_taking_signals()
{
    if (!signal_taker_running) return;
    int wake = SIGRTMAX;
    while (wake > 1 && sigismember(&taken_signals, wake) != 1) wake--;
    pthread_kill(signal_taker, wake);
    pthread_join(signal_taker, nullptr);
    signal_taker_running = false;
}

// A crash while editing: the values are rescued, then the handler is the
// default one again and the signal strikes once more (a fault strikes again
// by itself when the handler returns).
static void rescue_on_crash(int signal_number)
{
    int saved_errno = errno;
    rescue_crash_once(signal_reason(signal_number));
    errno = saved_errno;
    raise(signal_number);
}

static void catch_crashes()
{
    struct sigaction action = handled_by(rescue_on_crash, SA_RESETHAND);
    for (int k = 0; k < crash_signal_count; k++)
        sigaction(crash_signal_numbers[k], &action, &previous_crash_actions[k]);
}

static void release_crashes()
{
    for (int k = 0; k < crash_signal_count; k++)
        sigaction(crash_signal_numbers[k], &previous_crash_actions[k], nullptr);
}

void start_guarding_edits()
{
    begin_editing_phase();
    catch_crashes();
    start_taking_signals();
}

void stop_guarding_edits()
{
    if (!close_for_the_save()) return;
    stop_taking_signals();
    release_crashes();
}

// The ending signals are still blocked in every thread: one that came
// meanwhile is taken at once and ends the run with the rescue.
void resume_guarding_edits()
{
    if (signals_blocked) start_guarding_edits();
}

static void end_with_the_save(int)
{
    end_if_saved();
}

// The signals that waited, and any later one, end the run in this thread's
// handler; where they were never blocked (no window) nothing changes.
void save_is_done(int status)
{
    mark_saved(status);
    if (!signals_blocked) return;
    struct sigaction action = handled_by(end_with_the_save, 0);
    for (int signal_number = 1; signal_number <= SIGRTMAX; signal_number++)
        if (sigismember(&taken_signals, signal_number) == 1) sigaction(signal_number, &action, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &taken_signals, nullptr);
}
