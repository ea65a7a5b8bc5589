// How a run ends on Windows while the user edits: the console's events (Ctrl+C,
// Ctrl+Break, its closing, log-off, shut-down) through a console control
// handler, crashes through the unhandled-exception filter and SIGABRT.
#include "host/signals.h"

#include <windows.h>

#include <csignal>

#include "host/ending.h"
#include "host/journal_file.h"

static bool handler_installed;                      // the console handler is in place
static bool start_handler_installed;                // the one that takes the journal's start back
static LPTOP_LEVEL_EXCEPTION_FILTER previous_filter; // the crash filter before the editing began
static bool catching_crashes;                       // ours is in place

// Windows sends no signal for a closed pipe or a file too big: the write fails.
void ignore_write_signals()
{
}

// The system starts a thread of its own for each console event: no mask to set.
void block_ending_signals()
{
}

void restore_signal_mask()
{
}

const char* termination_reason()
{
    return "Windows session ended";
}

static const char* event_reason(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "console window closed";
    case CTRL_LOGOFF_EVENT: return "user logged off";
    default: return "system shut down";
    }
}

// The handler's thread starts with the x87 at 53-bit precision; the rescue
// only formats doubles with to_chars, whose bits do not depend on it, but the
// main thread's 64 bits are set all the same, so nothing can differ.
static void full_x87_precision()
{
    unsigned short control;
    asm volatile("fnstcw %0" : "=m"(control));
    control |= 0x300;
    asm volatile("fldcw %0" : : "m"(control));
}

// The first event ends the run with the rescue, one after the save with the
// save's status; any other, or any while the save has the run, waits here: returning would let the system end the
// process at once (for the closing console, log-off and shut-down it does so
// anyway after its timeout).
static BOOL WINAPI take_console_event(DWORD event)
{
    full_x87_precision();
    end_if_saved();
    if (claim_the_end()) end_unsaved(event_reason(event));
    wait_for_the_end();
}

// Before the editing: the next handler, the system's at the last, ends the
// run. The editing's handler, installed later, is asked first from then on.
static BOOL WINAPI take_back_start(DWORD)
{
    undo_journal_start();
    return FALSE;
}

void take_back_start_on_ending()
{
    if (!start_handler_installed) start_handler_installed = SetConsoleCtrlHandler(take_back_start, TRUE);
}

static const char* crash_reason(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "Access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "Illegal instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "Integer division by zero";
    case EXCEPTION_STACK_OVERFLOW: return "Stack overflow";
    case EXCEPTION_IN_PAGE_ERROR: return "In-page I/O error";
    default: return "Unhandled exception";
    }
}

// A crash while editing: the values are rescued with kernel calls only, then
// the filter before ours (the C runtime's) decides the crash's course.
static LONG WINAPI rescue_on_crash(EXCEPTION_POINTERS* crash)
{
    rescue_crash_once(crash_reason(crash->ExceptionRecord->ExceptionCode));
    return previous_filter != nullptr ? previous_filter(crash) : EXCEPTION_CONTINUE_SEARCH;
}

// abort() reaches no exception filter: its signal is caught, then raised again.
static void rescue_on_abort(int signal_number)
{
    rescue_crash_once("Aborted");
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

static void catch_crashes()
{
    previous_filter = SetUnhandledExceptionFilter(rescue_on_crash);
    std::signal(SIGABRT, rescue_on_abort);
    catching_crashes = true;
}

static void release_crashes()
{
    if (!catching_crashes) return;
    SetUnhandledExceptionFilter(previous_filter);
    std::signal(SIGABRT, SIG_DFL);
    catching_crashes = false;
}

// The handler stays once installed: after the editing, events wait in it
// until the save has ended the run.
void start_guarding_edits()
{
    begin_editing_phase();
    catch_crashes();
    if (!handler_installed) handler_installed = SetConsoleCtrlHandler(take_console_event, TRUE);
}

void stop_guarding_edits()
{
    if (!close_for_the_save()) return;
    release_crashes();
}

// Console events claim the run again from here, as while editing.
void resume_guarding_edits()
{
    if (handler_installed) start_guarding_edits();
}

void save_is_done(int status)
{
    mark_saved(status);
}
