// The journal of the values: from the first stored value on, the 167 numbers
// are in a journal file as well as in memory, each stored value on disk
// before the editor goes on; the journal a run that is gone left behind.
#pragma once

// Bytes of a journal: each value on a line of its own, padded with blanks to
// one width, so that a stored value rewrites its own line only; after it the
// line's check as 32 blanks and tabs, which a data file's reader skips, so a
// line torn by a power cut is told from a stored one. A line never crosses a
// 512-byte sector.
constexpr int journal_value_size = 30; // the value and its blanks
constexpr int journal_check_size = 32; // a bit each: blank 0, tab 1, the highest first
constexpr int journal_line_size = journal_value_size + journal_check_size + 2; // and CR LF
constexpr int journal_size = 167 * journal_line_size;

// At the start, before graphics, with the set as loaded. A journal of this
// data file that a run that is gone left behind is moved aside (its values
// then wait for the question, see below); this run's own journal is made and
// its room taken in the first place that can take it: the data file's
// folder, then the host's places (host/journal_file.h). The console says
// what was found and when no place could take the journal (each 2 s).
// target: the file the data file's name leads to.
void start_journal(const char* file_name, const char* target);

bool journal_found();     // a gone run's values differ from the file's: ask
void take_found_journal(); // they become the set and this run's journal; the old one goes
void keep_found_journal(); // the file's values stay; the console names where the old ones are

// The set changed: the lines that differ go to the journal, on disk before
// this returns. Nothing before start_journal or without a journal.
void journal_store();

// The journal holding the whole set, for the save and the rescues: its name,
// or nullptr when this run has none (none could be made, or it failed).
// Async-signal-safe, for a crash's handler: formatting, pwrite, fdatasync.
const char* journal_with_values();

void remove_journal();  // the set is saved: the journal goes
void abandon_journal(); // no editing began: the journal goes, a found one is put back
