// Who ends the run once the window is open, the same on every platform: the
// normal close (the save comes next) or one rescue (an ending signal or
// console event, the display lost, a crash); the first to claim it wins.
// Once the save is done, any of them ends the run with the save's status.
// Used by the platforms' signal files; the claims themselves are in signals.h.
#pragma once

void begin_editing_phase(); // the window is open: endings may claim the run
// The window closes for the save: false when an ending claimed the run first.
bool begin_closing_phase();
// The same for stop_guarding_edits: false when the save began before the
// window closed (nothing to stop); an ending that claimed the run first is
// waited for, never returning.
bool close_for_the_save();
bool in_closing_phase();    // the save has the run; endings wait
bool editing_over();        // closing, or saved: the closing phase began already
void mark_saved(int status); // the save is done: endings end the run with its status
// A crash's handler: the journal's calls told to wait for no thread, then the
// values rescued once, by the first to claim the end.
void rescue_crash_once(const char* reason);

// The terminal's writes from an ending on (terminal_writes_bounded,
// host/terminal.h): each waits at most what is left of one wait for them all.
bool writes_bounded();
int ending_wait_left();         // in milliseconds
void spend_ending_wait(int ms); // taken from what is left
