// What the tests ask of the SDL window (window_sdl.cpp) beside the window loop's calls.
#pragma once

bool window_server_scales();                  // the display server enlarges the page (X Render)
