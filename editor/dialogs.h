// The two boxes over the parameter screen: typing a new value for the current
// item, and asking whether editing is to end.
#pragma once

void edit_value_dialog();    // stores the typed value into the current element
bool confirm_exit_dialog();  // true when the user answered yes

// Element row of column gets the value the edit box gave for it, as the box
// stores it: the 16-bit column its low 16 bits truncated toward zero.
void store_typed_value(int column, int row, double typed);
