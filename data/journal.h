// The journal of the values: from the first stored value on, the 167 numbers
// are in a journal file as well as in memory, each stored value on disk
// before the editor goes on, with a record of the file they were typed over;
// the journal a run that is gone left behind, and which of its values apply.
#pragma once

// Bytes of a journal: each value on a line of its own, padded with blanks to
// one width, so that a stored value rewrites its own line only; the last of
// those blanks a tab where the user stored the place (or the save was
// writing the whole set); after it the line's check as 32 blanks and tabs,
// which a data file's reader skips, so a line torn by a power cut is told
// from a stored one. After the 167 lines, the record of the file as this run
// read it (whether it read one, its volume, number, size, time of its last
// write, a 64-bit FNV-1a of its bytes, and the record's check), a bit a blank
// or a tab, so that the whole journal still loads as a data file. A line
// never crosses a 512-byte sector.
constexpr int journal_value_size = 30; // the value and its blanks, the last one the mark
constexpr int journal_check_size = 32; // a bit each: blank 0, tab 1, the highest first
constexpr int journal_line_size = journal_value_size + journal_check_size + 2; // and CR LF
constexpr int journal_lines_size = 167 * journal_line_size;
constexpr int journal_record_lines = 7; // 62 bits each
constexpr int journal_size = journal_lines_size + journal_record_lines * journal_line_size;

// At the start, before graphics, with the set as loaded. A journal of this
// data file that a run that is gone left behind is read: where its typed
// values differ from the file's they wait for the question (see below), the
// journal left where it is until the answer, so an ending before it finds it
// again; one that holds nothing to take and cannot be read whole is moved
// aside to be seen. Else this run's own journal is made now (never over a
// file that is there) and its room taken in the first place that can take
// it: the data file's folder, then the host's places (host/journal_file.h).
// The console says what was found and when no place could take the journal
// (each 2 s). target: the file the data file's name leads to.
void start_journal(const char* file_name, const char* target);

// A gone run's values wait for the question: how many places a yes changes,
// and whether the file changed since that run read it (1), did not (0), or
// no record says (-1, a journal of an earlier format).
bool journal_found();
int found_journal_changes();
int found_journal_file_changed();
// They become the set, the file's other values kept, and go to this run's
// journal, made now; the old journal goes once they are safe there (else
// with the save).
void take_found_journal();
// The file's values stay; the old journal is moved aside (where it cannot be
// it stays), the console names it, and this run's journal is made.
void keep_found_journal();

// The save is writing the whole set over the file (true), or it failed and
// the file kept its content (false): while it writes, every place is marked
// for the recovery, as the file may hold part of the write.
void journal_save_under_way(bool under_way);

// A rescue may come from another thread (a signal, a lost display) while the
// editor runs. The editor brackets each store into parameter_set with these;
// the rescue freezes the set first, after which no store begins (a store
// that would begin waits for the end the rescue brings). The end of a store
// puts it into the journal.
void begin_parameter_store();
void end_parameter_store();
void freeze_parameter_set(bool in_handler); // in_handler: a crash's; bounded

// The journal holding the values, for the save and the rescues: its name, or
// nullptr when this run has none (none could be made, or it failed). While
// the question is up, the found journal, which holds what was typed.
// Async-signal-safe, for a crash's handler: formatting, pwrite, fdatasync.
const char* journal_with_values();

void remove_journal();  // the set is saved: the journal goes, and a taken one still left
void abandon_journal(); // no editing began: the journal goes, a found one stays as it is

// For a run without the editor (--set): where a run that is gone left a
// journal of the file at target holding values, the console names it.
void announce_journal_left_behind(const char* file_name, const char* target);

// ---- For tests ----------------------------------------------------------------
// The set changed: the lines that differ go to the journal, on disk before
// this returns (as the end of a store does). Nothing before start_journal or
// without a journal.
void journal_store();
