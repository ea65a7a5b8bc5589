// The data file on disk: what it was when the load read it, replacing its
// content so that it is always either the complete old or the complete new
// file, and the .bak of what must be kept (its notices: file_notices.h).
#pragma once

#include <cstdio>

// The rescue file, where the values go when this file cannot take them, is
// the host's.
#include "host/file.h"

constexpr int data_text_size = 8192; // 167 lines of at most 29 bytes fit

// Opens the data file for the load and tells the console what it is when it
// is not an ordinary readable file (new, unreadable, no regular file, edited
// by another program; each notice waits 2 s). What identifies the file and
// its bytes are kept for the save, and it stays open and locked while it is
// edited. A stream of its text to close with fclose, or nullptr: nothing to read.
FILE* open_data_file(const char* file_name);

// The file the data file's name led to at the load (the name itself where it
// led nowhere): where its journal goes.
const char* data_file_target();
// Whether the last open found nothing under the name (the editor's new file).
bool data_file_missing();

// What the load read, for the journal's record of it: what identified the
// file and its bytes (the first MiB); false when no file was read.
bool data_file_as_read(const file_identity** identity, const char** bytes, long* length);

// Replaces the content of the file (or of the file a symbolic link leads to)
// with text. Keeps what is on disk as a .bak first when keep_backup, when the
// load could not read it, or when it is no longer what the load read.
// nullptr, or why nothing was written (CP866): the file then keeps its content.
const char* write_data_file(const char* file_name, const char* text, int length, bool keep_backup);
// After a write_data_file that failed because another program holds a file
// (on Windows), that file's name: the data file's as given, or its .bak's;
// else nullptr. Closing that program and writing again may then work.
const char* data_file_held();

// ---- A script's set --------------------------------------------------------
// A set holds its file from the load to the end of the save against another
// set and any vormix1's save in its folder, so that each reads what the one
// before wrote; its load takes the editing lock shared, so that an editor
// holding the file is found rather than warned of.

constexpr int set_patience_ms = 10000; // how long a set waits for the sets before it

// Before the load: 0, EWOULDBLOCK when other saves held the lock all of
// set_patience_ms, or why no lock could be had (the set then goes on as a
// save without it would).
int lock_data_file_for_set(const char* file_name);
void unlock_data_file_for_set(); // the file let go, to wait for an editor or give up
// After the set's load: whether an editor holds the file; then its process
// (0: the system does not tell) and its program's name into name.
bool data_file_in_editor();
long data_file_editor(char* name, int size);
// Whether an editor holds the file now, before any load.
bool data_file_edited_now(const char* file_name);
