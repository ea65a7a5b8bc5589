// The program's back ends on Linux and the like, in the order tried: the
// window (by Xlib where DISPLAY names an X server, else SDL's), then the
// terminal where no window opens; the host's terminal as the console. The one
// file of the PC that names its back ends (with its Windows twin).
#include "machine/backend.h"
#include "machine/terminal/terminal_display.h"
#include "machine/window/window.h"
#include "machine/window/window_x11.h"

const display_list displays = {&window_display, &terminal_display, &host_console, &x11_window_display};
