// The page's back end, for the list of back ends (machine/displays/web.cpp):
// the canvas as the display, the page's console area as the text mode.
#pragma once

#include "machine/backend.h"

extern const display_calls web_display;
extern const console_calls web_console;
