// The items a name typed by a person means: the catalogue's names matched
// loosely (case, blanks, Latin letters the screen draws as Cyrillic ones),
// the names nearest to one that means none, and a place typed as "C.R" or "#N".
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

// What a person's words for a parameter say (text NUL-terminated after its
// length characters): "#N" a position 1-167, "C.R" a column 1-4 and a row from
// 1 (each 1-3 digits), into at; or a number or place that is none; anything
// else is a name for items_named.
enum place_words { words_at_place, words_no_such_number, words_no_such_place, words_a_name };
place_words read_place_words(const char* text, int length, place* at);
