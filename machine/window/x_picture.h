// The page's picture in a window on X, for both windows there (window_sdl.cpp,
// window_x11.cpp): enlarged and smoothed on the display server where it has
// Render, else made here and put into the window in its own pixels.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "machine/backend.h"

// The server scales the window's picture from here, when it can: Render, a
// window of direct colour, pixmaps of 24 and 1 bits. visual and map: the window's.
bool x_picture_start_server(Display* display, Window window, Visual* visual, Colormap map);
// The picture made here in the pixels of the window's visual, whatever its
// depth; on a colour-mapped display a cell of map for each of the 16 colours.
bool x_picture_start_image(Display* display, Window window, Visual* visual, Colormap map);
bool x_picture_started();                     // by either
bool x_picture_server_scales();               // the server enlarges the page
// Shows the page in the window, its drawable area w x h: whole-pixel
// enlargement, one smooth shrink to the 4:3 picture, black bars around it;
// only what changed unless whole.
void x_picture_draw(const uint8_t* page, const page_rect* rects, int count, bool whole, int w, int h);
void x_picture_stop();                        // what the server keeps of it freed, the connection still open
