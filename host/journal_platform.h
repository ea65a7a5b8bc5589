// The few calls each system gives the journal's shared steps
// (host/journal_file.cpp): its places, opening and locking it, one write,
// read, cut or flush, and the thread that flushes it beside the editing.
// Private to the host's journal code; each platform's journal_file.cpp has them.
#pragma once

#include "host/file_platform.h"

extern const int longest_name;       // bytes a name within a directory may take
extern const char path_separator[];  // between a directory and a name in it
extern const char name_separators[]; // what a path's last name comes after

// Place k's directory (journal_place) into folder, with no separator at its
// end, made where it is missing when make; false when there is none.
bool journal_directory(int k, bool make, char* folder, int size);

// As open_journal, into *file: no_file and the error on failure, and then
// nothing is left at path that this call made.
int open_journal_file(const char* path, bool create, host_handle* file);
void close_journal_file(host_handle file);

// Calls of the system, each once (EINTR retried); async-signal-safe on POSIX.
int write_journal_at(host_handle file, long offset, const char* bytes, long length, long* written);
int read_journal_at(host_handle file, long offset, char* bytes, long size, long* got); // got 0: the end
int flush_journal_data(host_handle file); // what was written, on the device
int cut_journal_file(host_handle file, long length);

// ---- The flusher ----------------------------------------------------------------
// One thread at a time runs body; it takes no ending signal, which stays for
// the thread of the run that takes them (host/signals.h).

bool start_flusher(void (*body)());
bool flusher_lives();               // started in this process (a forked child has none)
void join_flusher();                // body has returned
void request_flush();               // async-signal-safe; requests made while it flushes wake it once more
void wait_for_flush_request();
