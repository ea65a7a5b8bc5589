// The data file's console notices, in CP866, control bytes of names and
// reasons escaped: what the load found and what the save will do of it, what
// the save did, and where the values went when it could not write them.
#pragma once

// For the options for scripts, from this call on: a missing file is left to
// the caller to tell unless new_file (the save then makes it, as the
// editor's does), no notice speaks of a journal a script has none of, and
// with reading_only none promises a save: a .bak, a rescue file.
void load_for_script(bool reading_only, bool new_file);

// The host's words for error as CP866 (a character the code page lacks as
// '?'), in a text the next call writes over.
const char* reason_of(int error);

// ---- The load's, before graphics ----------------------------------------------
// Each says what the load found, and what the save will do of it only where
// one follows; each then waits 2 s.

void note_backup_to_announce(const char* name); // the .bak the notices name (the caller keeps the text)
void announce_new_file(const char* file_name);
void announce_unreadable(const char* file_name, const char* reason);
void announce_refused(const char* file_name, const char* refusal);    // refusal: why it is no file to read
void announce_unwritable(const char* file_name, const char* reason);  // not for a script: it has no journal
void announce_edited_elsewhere(const char* file_name);
void announce_unlocked(const char* file_name, const char* reason);
void announce_incomplete_file(const char* file_name, int numbers);
void announce_extra_text(const char* file_name);
// count integers outside 16 bits, the first at position, row row of the
// integers' column, read as value.
void announce_wrapped_integers(const char* file_name, int count, int position, int row, int value);

// ---- The save's, after graphics -----------------------------------------------

// The file changed since the load (appeared: it was not there): kept as backup_path.
void announce_changed(const char* file_name, bool appeared, const char* backup_path);
void announce_recreated(const char* file_name);     // deleted since the load, written anew
void announce_backup_made(const char* backup_path); // the old file kept under another .bak than announced
// The data file was not written, and why; where the values went instead
// (rescue_error: why the rescue file failed too, 0: it did not).
void announce_unsaved(const char* file_name, const char* reason, int rescue_error,
                      const char* rescue_name);
// The same with async-signal-safe calls only (a failure named as, e.g., ENOSPC).
void announce_unsaved_in_handler(const char* file_name, const char* reason, int rescue_error,
                                 const char* rescue_name);
// The values themselves, the last resort when no file would take them
// (async-signal-safe).
void announce_values(const char* text);
