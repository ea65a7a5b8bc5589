// The window on an X server by Xlib alone (window_x11.cpp), a back end of the
// display beside SDL's window: used wherever DISPLAY names an X server.
#pragma once

#include "machine/backend.h"

extern const display_calls x11_window_display;
