// The program's one door to the display and keyboard services of the machine
// it runs on: the graphics and video memory (machine/graphics.h) and the keys
// (machine/keys.h). The program above screen/ reaches the machine only here.
#pragma once

#include "machine/graphics.h"
#include "machine/keys.h"
