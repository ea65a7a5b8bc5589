// The EGA's sixteen colours as the canvas takes its pixels: four bytes each,
// red, green, blue and an opaque alpha in that order in memory.
#pragma once

#include <cstdint>

void canvas_rgba(uint32_t colours[16]);
