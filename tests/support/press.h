// Keys typed into the headless machine, each a batch of its own as a user's
// arrive: every pass of the program finds one key waiting at most.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/headless/headless.h"

inline void press(const std::vector<uint16_t>& keys)
{
    for (uint16_t key : keys) headless_type(&key, 1);
}
