// The tests' list of back ends: the headless machine alone, with its recorded
// console; and what its controls read of the machine's graphics.
#include "support/headless_machine.h"

#include "machine/graphics.h"

const display_list displays = {&headless_display, nullptr, &headless_console_calls, nullptr};

int headless_active_page()
{
    return machine_active_page();
}

int headless_visual_page()
{
    return shown_page();
}

int headless_color()
{
    return machine_color();
}

int headless_fill_color()
{
    return machine_fill_color();
}
