// The typing field of the edit box: takes keys and pasted numbers by the
// rules of a typed number (data/typed_number.h), echoes them in the input
// field, and gives the value on Enter.
#pragma once

double read_number(double old);  // the typed value after Enter, old itself after Esc
// The same for a field whose value, truncated toward zero, must lie in
// low..high: Enter on a text beyond them sounds the bell and leaves the
// text to be mended, as the 16-bit column cannot hold it.
double read_number_within(double old, double low, double high);
// The window's close (key_close) while a number is typed keeps it: the entry
// ends as Enter ends it (with nothing typed, old stays), and this is set so
// that the exit question comes next.
extern bool closed_while_typing;

// ---- For tests ----------------------------------------------------------------
extern char entry_text[40];      // what the last entry held, E for any exponent letter
