// The USB HID usage IDs (keyboard page) that the key translation, the windows,
// the terminal's keys and their tests tell keys by: the physical key, whatever
// the layout makes of it. Every name of a usage is here.
#pragma once

// The letters, in alphabetical order from a to z, and those named.
constexpr int usage_a = 0x04, usage_c = 0x06, usage_e = 0x08, usage_l = 0x0F, usage_s = 0x16, usage_t = 0x17,
              usage_v = 0x19, usage_z = 0x1D;
// The digits, 1 to 9 in order, then 0.
constexpr int usage_1 = 0x1E, usage_2 = 0x1F, usage_6 = 0x23, usage_0 = 0x27;
constexpr int usage_enter = 0x28, usage_esc = 0x29, usage_backspace = 0x2A, usage_tab = 0x2B, usage_space = 0x2C,
              usage_minus = 0x2D, usage_left_bracket = 0x2F, usage_semicolon = 0x33, usage_grave = 0x35,
              usage_comma = 0x36, usage_period = 0x37, usage_slash = 0x38, usage_caps_lock = 0x39;
constexpr int usage_f1 = 0x3A, usage_f10 = 0x43, usage_f11 = 0x44;
constexpr int usage_insert = 0x49, usage_home = 0x4A, usage_pgup = 0x4B, usage_delete = 0x4C, usage_end = 0x4D,
              usage_pgdn = 0x4E, usage_right = 0x4F, usage_left = 0x50, usage_down = 0x51, usage_up = 0x52;
constexpr int usage_keypad_slash = 0x54, usage_keypad_minus = 0x56, usage_keypad_enter = 0x58,
              usage_keypad_1 = 0x59, usage_keypad_5 = 0x5D, usage_keypad_8 = 0x60, usage_keypad_0 = 0x62,
              usage_keypad_point = 0x63; // the keypad's decimal key
constexpr int usage_non_us_backslash = 0x64;
constexpr int usage_left_ctrl = 0xE0, usage_left_shift = 0xE1, usage_left_alt = 0xE2, usage_right_alt = 0xE6;
