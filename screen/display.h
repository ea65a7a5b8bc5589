// The program's one door to the display and keyboard services of the machine
// it runs on: this includes the graphics and video memory (machine/graphics.h)
// and the key reads with the key codes (machine/keys.h).
#pragma once

#include "machine/graphics.h"
#include "machine/keys.h"
