// The X display's failures as both windows on X meet them: whether the
// display that DISPLAY names answers at all, asked before the window's
// library connects (a display behind a dead ssh -X forward accepts a
// connection and never answers, and the library would wait for it for ever);
// and the handlers of a lost connection and of a refused request.
#pragma once

#include <X11/Xlib.h>

// True when the display answered (anything, a refusal too) within
// milliseconds, and where this cannot tell (no DISPLAY, a form of it not
// known here, no such host): the window's library then finds out itself.
bool x_display_answers(int milliseconds);

// X calls this when the connection to the display breaks (the server ended,
// the link dropped), from whichever thread met it, and ends the process if
// it returns; so it never returns. Nothing of the window can be closed
// without that connection. After the answer yes the file is saved before
// the window closes: the run ends with the save's status.
int x_lose_display(Display* display);
extern bool x_display_lost;                   // x_lose_display was called: nothing more is asked of the display

// A refused request (a present to a window another client destroyed, SDL's
// wake-up sent to a window just gone) would end the process in X's own
// handler, edits and all; the picture or the wake-up it was for only misses
// a step, so it is passed over.
int x_pass_over_refused_request(Display* display, XErrorEvent* error);
