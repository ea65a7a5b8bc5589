// How the host ends a run while the user edits: the signals of a session that
// stops it, the crashes, and who of several at once gets to end it. The window
// back end guards the editing with these; the run sequence provides the rescue.
#pragma once

// ---- For the program's start -----------------------------------------------------

// A closed pipe or the file size limit then fails the write that meets it,
// where it is checked, instead of ending the run with the values.
void ignore_write_signals();

// From here until the back end takes the ending signals over, an ending signal
// or console event first calls undo_journal_start (host/journal_file.h), then
// ends the run as it would have. A second call does nothing.
void take_back_start_on_ending();

// ---- For the window back end ----------------------------------------------------
// The ending signals stay blocked in every thread from before the window's
// library starts any; while editing one thread of the host takes them.

void block_ending_signals();                  // in the calling thread; the mask before is kept
void restore_signal_mask();                   // the mask from before block_ending_signals
void start_guarding_edits();                  // ending signals and crashes rescue the values from here
// The editing is over (the answer yes, or the window never opened): the
// ending signals wait, unseen, until the save is done. When an ending has
// already claimed the run this waits for it and never returns; a second call
// does nothing.
void stop_guarding_edits();
// The run goes back to the user after a save that did not end it (a file
// another program holds): guarded again as while editing, where a window
// guarded it before; else nothing.
void resume_guarding_edits();
// The save is done with status, the window not yet closed: from here an ending
// signal or console event ends the run at once with that status, and so does
// end_if_saved, for a display lost while the window closes.
void save_is_done(int status);
void end_if_saved();                          // before the save is done: nothing
bool claim_the_end();                         // while editing: true for the first to claim, who ends the run
[[noreturn]] void wait_for_the_end();         // a thread that lost the claim waits here
const char* termination_reason();             // the reason of a session's ordinary end (SIGTERM)

// ---- Provided by the program ----------------------------------------------------
// Called while editing when the run cannot go on; defined by the run sequence
// (app/run.cpp). Link-time hooks, like the BIOS calls the program makes downward.

// A signal that ends the session, the display lost: the program keeps the
// user's values and ends with status 255. From any thread; it touches no window.
[[noreturn]] void end_unsaved(const char* reason);
// A crash (from its signal handler, async-signal-safe): the values are kept;
// the crash then takes its course.
void rescue_after_crash(const char* reason);
