// The boxes over the parameter screen: typing a new value for the current
// item, asking whether editing is to end, and whether to take a journal's values.
#pragma once

void edit_value_dialog();    // stores the typed value into the current element
bool confirm_exit_dialog();  // true when the user answered yes
// The same question in the same way for a gone run's journal at the start:
// changes, how many values a yes takes; file_changed, whether the file
// changed since that run read it (1), did not (0), or nothing says (-1).
bool confirm_recovery_dialog(int changes, int file_changed);
// After a save that another program stopped by holding the file named (in
// CP866): whether to write again, asked the same way.
bool retry_save_dialog(const char* file_name);
