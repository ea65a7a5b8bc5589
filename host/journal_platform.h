// The few calls each system gives the journal's shared steps
// (host/journal_file.cpp) beside the file calls: its places, opening and
// locking it, and the thread that flushes it beside the editing.
// Private to the host's journal code; each platform's journal_file.cpp has them.
#pragma once

#include "host/file_platform.h"

extern const int longest_name;       // bytes a name within a directory may take
extern const char path_separator[];  // between a directory and a name in it
extern const char name_separators[]; // what a path's last name comes after

// Place k's directory (journal_place) into folder, with no separator at its
// end, made where it is missing when make; false when there is none.
bool journal_directory(int k, bool make, char* folder, int size);

// The opening of open_journal, never through a link, into *file (no_file on
// failure); then its hold: what is there must be a regular file of this user
// with no other name, locked for this process. Its content is written, read,
// cut, flushed and closed, and a name made or removed, by the file calls
// (host/file_platform.h).
int open_journal_file(const char* path, bool create, host_handle* file);
int hold_journal_file(host_handle file);

// ---- The flusher ----------------------------------------------------------------
// One thread at a time runs body; it takes no ending signal, which stays for
// the thread of the run that takes them (host/signals.h).

bool start_flusher(void (*body)());
bool flusher_lives();               // started in this process (a forked child has none)
void join_flusher();                // body has returned
void request_flush();               // async-signal-safe; requests made while it flushes wake it once more
void wait_for_flush_request();
