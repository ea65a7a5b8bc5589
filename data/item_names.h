// The items a name typed by a person means: the catalogue's names matched
// loosely (case, blanks, Latin letters the screen draws as Cyrillic ones),
// and the names nearest to one that means none.
#pragma once

#include "data/parameter_set.h"

// The items named name (CP866): as the screen shows the name (its trailing
// blanks left out), capitals and small letters alike; failing that, with
// runs of blanks as one, blanks before and after left out and a Latin letter
// taken as the Cyrillic one the screen font draws alike. Their places in
// catalogue order into found (room for 167); how many.
int items_named(const char* name, place* found);

// For a name that means no item: at most room items whose names are nearest
// to it in that loose form (fewest letters added, dropped or changed, and
// not more than a third of its letters), nearest first, a shared name once
// (its first item); how many.
int items_nearly_named(const char* name, place* found, int room);
