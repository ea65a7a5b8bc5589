// The program's back ends on Windows: the Win32 window alone, as the editor
// runs in its window there (no terminal back end is built); the console's
// text on the host's console. The one file of the PC that names its back ends
// (with its twin for the other systems).
#include "machine/backend.h"
#include "machine/window/window.h"

const display_list displays = {&window_display, nullptr, &host_console, nullptr};
