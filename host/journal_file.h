// The host's services for the journal of the values: the places it may live,
// a journal file of this run held open and locked for as long as the run
// lives, its writes made durable beside the editing, and moving an old one aside.
#pragma once

#include "host/file.h"

constexpr int journal_name_size = path_size + 64; // a journal's name with its NUL

// Two journals may be open at once: this run's own and one a run that is
// gone left behind, read at the start.
enum journal_slot { journal_own, journal_left, journal_slot_count };

// path's last component with suffix after it, in the directory of place k
// after the data file's own folder, made (0700) where it is missing when
// make (a look for an old journal makes nothing): POSIX
// $XDG_STATE_HOME/vormix1 (else ~/.local/state/vormix1), then $TMPDIR (else
// /tmp), then /var/tmp; Windows %LOCALAPPDATA%\vormix1, then %TEMP%. The
// component is cut short (never inside a UTF-8 character) to leave room for
// suffix. False when there is no place k or the name does not fit size.
bool journal_place(int k, const char* path, const char* suffix, char* name, int size, bool make);

// path made absolute, its folder's links resolved, so that the same file has
// the same name from any working folder; 0 or an error.
int absolute_name(const char* path, char* absolute, int size);

// Opens path as slot's journal, never through a link: with create, a new
// file only (readable by its owner only, its directory flushed), EEXIST where
// anything is at the name; else the file there, for reading alone where it
// cannot be written (a read-only folder, mount or file). What is there must
// be a regular file of this user with no other name. It is locked for this
// process until closed: EWOULDBLOCK when a run that lives holds it; ENOENT
// when there is none.
int open_journal(journal_slot slot, const char* path, bool create);
// Nothing open: nothing to do. Closing this run's own waits for its flush
// under way and ends the thread that flushes it.
void close_journal(journal_slot slot);

// bytes at offset, in the system's hands before this returns (a kill or the
// OOM killer cannot take them). A journal this run made is flushed to the
// device beside the editing, by a thread of the host's that each write asks
// again, so a slow disk never holds up a key; any other is flushed before
// this returns. A flush of the journal that failed comes back from the write
// after it. Async-signal-safe on POSIX after journal_in_crash, for the rescue
// of a crash.
int write_journal(journal_slot slot, long offset, const char* bytes, long length);
// Every byte written to slot on the device before this returns: 0, or the
// error of a flush that failed. The flush beside is awaited and its thread
// ends (the next write starts it again); after journal_in_crash the calling
// thread flushes by itself, async-signal-safe on POSIX.
int settle_journal(journal_slot slot);
// A crash's handler has the run (host/signals.h): from here no journal call
// starts a thread or waits for one.
void journal_in_crash();
int cut_journal(journal_slot slot, long length); // its length, on disk
// Its bytes from the start until size or its end: how many, or -1.
long read_journal(journal_slot slot, char* bytes, long size);

// from takes the name to, which must not exist (EEXIST), durably.
int move_aside(const char* from, const char* to);

// Until the editing begins, an ending signal or console event (Ctrl+C while
// the start waits for a display that never answers) would leave on disk this
// run's journal, holding nothing yet. While armed, undo_journal_start removes
// own (nullptr: none). The run calls it from an ending signal's handler
// (host/signals.h).
void arm_journal_undo(const char* own);
void disarm_journal_undo(); // a value is written, or the start is settled
void undo_journal_start();  // async-signal-safe; a second call does nothing
