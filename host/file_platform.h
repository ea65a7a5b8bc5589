// The few calls each system gives the save's shared steps (host/file.cpp):
// open, create, write, flush, reserve, cut, replace, second name, remove, and
// what a file is. Private to the host's file code; each platform file has them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/file_status.h"

// An open file or directory: a descriptor on POSIX, a HANDLE on Windows.
using host_handle = std::intptr_t;
constexpr host_handle no_file = -1; // -1 and INVALID_HANDLE_VALUE alike

// A name within a directory: every call that goes by name goes through one,
// so that a held directory can take the place of the working one.
struct file_place {
    host_handle directory; // what name is relative to
    const char* name;      // a leaf in a held directory, else a whole path
};
extern const host_handle working_directory; // names as given, relative to the process's folder

// The directory path's file is in, opened one component at a time without
// following a link; leaf: where path's name within it starts (0 where the
// system's calls take whole paths only, and the handle just keeps the
// directory where it is).
int open_directory(const char* path, host_handle* directory, int* leaf);

// Calls that fail return an errno-style error (and leave it in errno). An
// error of the program's own (a test's fault, a name that does not fit) is
// given the same way by fail_with, with no system's text behind it.
int fail_with(int error);

// ---- Opening ---------------------------------------------------------------------
// Without waiting for anything (a pipe or a device never blocks); on failure
// the handle is no_file.

// A last link is never followed.
int open_to_read(file_place place, host_handle* file);
int open_to_write(file_place place, host_handle* file); // an existing file, written over
// Only to read its attributes and rights: no right to read its content needed.
int open_to_describe(file_place place, host_handle* file);
// A new file at place only its owner may read or write, refused with EEXIST
// where the name is taken; made with async-signal-safe calls only. like: the
// file it is to stand in for (nullptr: none), whose protection it gets where
// a file gets it only as it is made (Windows' encryption, and compression);
// a file that could not be made as protected is refused with EACCES.
int create_private(file_place place, const file_status* like, host_handle* file);
// The new file gets old's attributes, rights and, for root, its owner (with
// no old those of a file created anew); source: old opened, whose extended
// attributes, access list or security descriptor it gets too (no_file: none).
int give_attributes(host_handle file, const file_status* old, host_handle source);
int close_file(host_handle file, int error); // the earlier error, else the close's own
// The index-th of the file's further streams of bytes beside its content
// (Windows' alternate data streams) as the suffix that names it after the
// file's name (":notes:$DATA"); ENOENT past the last, and where a system
// has none.
constexpr int stream_suffix_size = 1024; // the longest suffix with its NUL
int named_stream(host_handle file, int index, char* suffix, int size);
int status_of(host_handle file, file_status* status);
int status_at(file_place place, file_status* status); // as look_at
int may_write_at(file_place place); // as may_write

// ---- Content ---------------------------------------------------------------------

// Some of the length bytes at the file's position, their count into written.
int write_some(host_handle file, const char* data, long length, long* written);
// Bytes from offset on, their count into got (0: the end).
int read_at(host_handle file, char* buffer, long size, long long offset, long* got);
// Some of the length bytes at offset, the file's position left as it is.
int write_at(host_handle file, const char* data, long length, long long offset, long* written);
int flush_to_disk(host_handle file);
int flush_data_to_disk(host_handle file); // the content alone, where the system tells the two apart
// Room for length bytes taken before a byte is written over; a file system
// that cannot reserve it is no reason to stop.
int reserve_room(host_handle file, long length);
int truncate_to(host_handle file, long length);

// ---- Names -----------------------------------------------------------------------

int replace(file_place from, file_place to); // to is from, at once; EXDEV: to is a mount point
void flush_directory(file_place place);     // a replace in place's directory made to last
extern const bool open_file_blocks_replace; // a held file must be let go before its replace
int second_name(file_place file, file_place name);
int remove_file(file_place place);
// The names in the directory place's file is in, one by one (UTF-8; nullptr
// past the last, or when it cannot be listed); one listing at a time.
int start_listing(file_place place);
const char* next_listed();
void end_listing();
// Removes the file at place where it is a regular file of this user with one
// name that no process holds open (its maker's lock, or Windows' sharing, is
// gone); else EBUSY or the error, and it stays.
int remove_if_abandoned(file_place place);

// ---- The file being edited -------------------------------------------------------

FILE* stream_from_start(host_handle file);  // through a second handle, to fclose
// 0, EAGAIN: another editor holds it, or the error; shared: a set's, which
// only an editor's keeps out.
int lock_against_editors(host_handle file, bool shared);
void unlock_against_editors(host_handle file); // the lock above let go
long editor_holding(host_handle file, char* name, int size); // as editor_of_held_file

// ---- Between two editors' saves ---------------------------------------------------
// One try at the lock that another vormix1's save of the file at path takes
// too: 0 and the lock into *lock, EWOULDBLOCK while another holds it. The
// system lets go of it when the process ends, however it ends.

int try_save_lock(const char* path, host_handle* lock);
void release_save_lock(host_handle lock);

// ---- Random names ----------------------------------------------------------------

extern const char name_letters[];  // what random names are made of: letters the names tell apart
unsigned long long fresh_seed();   // differs from run to run and process to process
// Where rescue files go, as the start of a name ("/tmp/"), into prefix; empty
// when there is none.
void find_rescue_directory(char* prefix, int size);
