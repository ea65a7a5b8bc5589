// The fixed texts that label the parameter set: the four column titles, a name
// for each of the 167 items and four help lines for each, all in CP866.
#pragma once

typedef const char* const help_lines[4];

// Indexed by column 0-3, then item 0 to the column's last, then help line 0-3.
extern const char* const column_titles[4];
extern const char* const* const item_names[4];
extern const help_lines* const item_help[4];
