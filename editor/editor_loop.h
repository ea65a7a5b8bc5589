// The key loop: cursor movement and scrolling, the highlight bar, the value bar
// and the help area; Enter and Esc open the dialogs.
#pragma once

extern char value_text[44]; // the current item's value as the value bar shows it

void editor_loop();         // returns once the user has confirmed Esc
void show_value();          // formats the current element into value_text
