// The USB HID usage IDs (keyboard page) that the key translation and the
// windows tell keys by: the physical key, whatever the layout makes of it.
#pragma once

constexpr int usage_a            = 0x04; // the letters run from here
constexpr int usage_z            = 0x1D; // to here, in alphabetical order
constexpr int usage_c            = 0x06;
constexpr int usage_v            = 0x19;
constexpr int usage_insert       = 0x49;
constexpr int usage_enter        = 0x28;
constexpr int usage_keypad_enter = 0x58;
constexpr int usage_keypad_point = 0x63; // the keypad's decimal key
