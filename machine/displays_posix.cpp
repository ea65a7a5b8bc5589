// The program's back ends on Linux and the like, in the order tried: the SDL
// window, then the terminal where no window opens; the host's terminal as the
// console. The one file of the PC that names its back ends (with its Windows twin).
#include "machine/backend.h"
#include "machine/terminal/terminal_display.h"
#include "machine/window/window.h"

const display_list displays = {&window_display, &terminal_display, &host_console};
