// The two boxes over the parameter screen: typing a new value for the current
// item, and asking whether editing is to end.
#pragma once

void edit_value_dialog();    // stores the typed value into the current element
bool confirm_exit_dialog();  // true when the user answered yes
