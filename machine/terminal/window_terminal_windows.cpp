// The terminal's place in the window loop on Windows, where the window is the
// way to run the editor: the terminal never opens (see the README, "In a terminal").
#include <cstdio>

#include "machine/backend.h"
#include "machine/cp866.h"
#include "machine/window/window.h"
#include "machine/messages.h"

int16_t terminal_window_open(char* reason, int size)
{
    std::snprintf(reason, size, "%s", message_text(msg_no_terminal));
    return window_unavailable;
}

bool terminal_window_refused()
{
    return false;
}

void terminal_window_close()
{
}

uint32_t terminal_window_milliseconds()
{
    return 0;
}

void terminal_window_wait_event()
{
}

bool terminal_window_take_event()
{
    return false;
}

void terminal_window_draw(const uint8_t*, const page_rect*, int, bool)
{
}
