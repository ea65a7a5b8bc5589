// The page's back end alone: the browser's canvas, with the page's console
// area as the text mode. The one file of the PC that names the page's back
// end (with its twins for the desktops).
#include "machine/backend.h"
#include "machine/web/web_display.h"

const display_list displays = {&web_display, nullptr, &web_console};
