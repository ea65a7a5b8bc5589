// Whether the X display that DISPLAY names answers at all, asked before the
// window's library connects: a display behind a dead ssh -X forward accepts
// a connection and never answers, and the library would wait for it for ever.
#pragma once

// True when the display answered (anything, a refusal too) within
// milliseconds, and where this cannot tell (no DISPLAY, a form of it not
// known here, no such host): the window's library then finds out itself.
bool x_display_answers(int milliseconds);
