// The terminal back end (terminal_display.cpp) as a table of the display's
// calls, for the list of back ends on systems that build it.
#pragma once

#include "machine/backend.h"

extern const display_calls terminal_display;
