// The back ends of the command that runs scripts (Linux): the host's terminal
// as the console alone; it opens no display, so it names none.
#include "machine/backend.h"
#include "machine/window/window.h"

const display_list displays = {nullptr, nullptr, &host_console, nullptr};
