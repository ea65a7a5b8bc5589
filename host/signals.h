// How the host ends a run while the user edits: the signals of a session that
// stops it and the crashes, and what the program does about them.
#pragma once

// ---- Provided by the program ----------------------------------------------------
// Called while editing when the run cannot go on; defined by the run sequence.

// A signal that ends the session, the display lost: the program keeps the
// user's values and ends with status 255. From any thread; it touches no window.
[[noreturn]] void end_unsaved(const char* reason);
// A crash (from its signal handler, async-signal-safe): the values are kept;
// the crash then takes its course.
void rescue_after_crash(const char* reason);
