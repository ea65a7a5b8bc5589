// The host's file services that the load and the save of the data file need,
// in the program's own terms: what a name leads to, holding and reading a file,
// new files beside others put in their place durably, second names, rescue files.
#pragma once

#include <cstdio>

#include "host/file_status.h"

// Functions that can fail return 0 or an errno-style error (ENOENT: nothing
// by that name).

// ---- Names -----------------------------------------------------------------

// What path names, a last symbolic link not followed (on Windows the system
// follows reparse points, so what they lead to is looked at).
int look_at(const char* path, file_status* status);
int leaf_of(const char* path); // where path's last component starts (Windows: after \\, / or a drive's colon)

// From the save's check on, the directory of path (a path with no links, as
// follow_links gives it) is held open, and every name in it that the calls
// below are given goes through what was opened: a directory renamed or
// swapped for a link meanwhile cannot steer them, and no link at a name is
// followed. What path names is looked at there into status, and until the
// release a file opened or replaced by that name must still be the same file
// (else ECANCELED). A new hold lets go of the one before.
int hold_directory_of(const char* path, file_status* status);
void release_directory();

// name with its symbolic links followed as the kernel follows them for this
// user (a link in a sticky world-writable directory only when this user or
// the directory's owner owns it), into target, which then holds no link;
// from a component that does not exist on, the rest is appended as it is.
int follow_links(const char* name, char* target, int size);

// path with suffix after it into name, its last component cut short (never
// inside a UTF-8 character) where the whole would be longer than its directory
// allows a name to be; false when it does not fit size.
bool name_beside(char* name, int size, const char* path, const char* suffix);

// Whether path may be written: opened for writing without changing it, which
// is refused exactly where opening it to write it anew would be.
int may_write(const char* path);

// ---- The file being edited -------------------------------------------------
// Opened without waiting for anything (a pipe or a device never blocks) and
// held open from the load until release_held_file; one file at a time, so
// holding one lets go of the one held before.

int hold_file(const char* path, file_status* status); // status: what was opened
// Its bytes from the start until size or its end; how many, or -1 and errno.
long read_held_file(char* bytes, long size);
FILE* stream_held_file();  // its text from the start, to close with fclose; nullptr: none
// For as long as it is held: 0, EAGAIN where another editor holds it, or why
// no lock could be taken. An editor takes it alone; a script's set takes it
// shared, so that it finds an editor without keeping out another set. An
// editor waits while only sets hold it (at most patience_ms), as each holds
// it for moments.
int lock_held_file(bool shared, int patience_ms);
// While the held file is locked by an editor: that editor's process (0 where
// the system does not tell) and its program's name into name ("" unknown).
long editor_of_held_file(char* name, int size);
void release_held_file();  // nothing held: nothing to do
// From the save's check of the file on disk until its replace is done: another
// vormix1's save in path's directory waits meanwhile (at most patience_ms),
// so that its check sees this one's result. 0, EWOULDBLOCK when another held
// it all that time, or why no lock could be had.
int lock_for_save(const char* path, int patience_ms);
void unlock_after_save();

// ---- Reading, writing, replacing ------------------------------------------------

// The bytes of path from its start until size or its end (opened without
// waiting), their count in length.
int read_file(const char* path, char* bytes, long size, long* length);

// A new file named after path (path's last component, ".vormix1-tmp-" and six
// random characters) beside it, holding bytes, on disk before this returns;
// its name into temp. While open it is locked (on Windows, shared with no
// one), so that remove_left_over_files tells it from one a gone run left.
// Made where only its owner may open it, it gets old's attributes (and, for
// root, its owner) and the extended attributes and access list of the file
// at path once its bytes are written; with no old those of a file created
// anew. Nothing is left behind on failure.
int write_beside(const char* path, const char* bytes, long length, const file_status* old, char* temp, int size);

// temp takes path's name, durably. When that fails and the file at path was
// moved aside as aside (nullptr: it was not), it gets its name back.
int put_in_place(const char* temp, const char* path, const char* aside);

int move_file(const char* from, const char* to); // a rename within one file system
int remove_name(const char* path);               // the file goes when its last name goes

// A second name of the file at path: it costs nothing at any size and keeps the
// file's holes and attributes; refused where the file system has no such names.
int add_name(const char* path, const char* name);

// A copy of from as to, through a new file beside to that takes its name, so
// to is never half a copy; it gets the attributes in attributes and from's
// extended attributes and access list.
int copy_file(const char* from, const char* to, const file_status* attributes);

// Writes bytes over the file at path from its start, then cuts it to length,
// on disk before this returns. bytes may run past length (over the old tail);
// the tail goes last. Room for them is taken first, so a full disk stops it
// before anything is written over. On a failure after that the file gets old
// back, as far as that goes.
int write_over(const char* path, const char* bytes, long written, long length, const char* old, long old_length);

// The new files beside path (in the save's held directory) of the naming
// above that a run ended before it could remove them (killed during its
// save): only this user's, of one name, that no run holds open; called while
// the save's lock is held, so that no save in the directory is under way.
void remove_left_over_files(const char* path);

// Whether error says the disk, or this user's share of it, is full.
bool out_of_room(int error);
// Whether error says another program holds the file open and the save's step
// may work once it lets go: a Windows program that opened it without delete
// sharing (still so after a wait), or one on a network share's other end.
// A name that is a mount point, which no waiting frees, gives EXDEV instead.
bool held_elsewhere(int error);

// ---- Rescue files -------------------------------------------------------------

// Writes text to a new file in $TMPDIR (else /tmp; on Windows %TEMP%),
// readable by its owner only; the file's name into name.
int write_rescue_file(const char* text, int length, char* name, int size);

// The same in two steps, for a rescue from a signal handler: the directory is
// read from the environment beforehand; the write makes async-signal-safe
// calls only (a new name opened with O_EXCL, write, fsync, close).
void prepare_rescue_directory();
int write_prepared_rescue_file(const char* text, int length, char* name, int size);

// The error's constant name (e.g. "ENOSPC"), async-signal-safe where strerror
// is not.
const char* error_name(int error);

// Why a call failed with error, in the system's own words (strerror on POSIX,
// the system's message on Windows), as UTF-8; valid until the next call.
const char* error_text(int error);
