// The save's steps, the same on every system, over the few calls each platform
// file gives (host/file_platform.h): the file held from the load, the save's
// directory held from its check, new files put in place, copies, writes in
// place with their restore, rescue files, where the tests' faults come in.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/file.h"
#include "host/file_platform.h"
#include "host/windows/file_decisions.h"
#include "host/save_faults.h"

static host_handle held = no_file;      // the file being edited, held open from the load
static host_handle directory = no_file; // the save's directory, held from its check on
static char directory_path[path_size];  // the path that led to it, up to its files' names
static int directory_leaf;              // its length: where a name within it starts
static char checked_path[path_size];    // the file the save checked ("": none)
static file_identity checked_identity;  // what it was then
static host_handle save_lock = no_file; // taken from a save's check to its replace
static char copy_path[path_size + 20];  // a copy on its way to its name
static char left_over_path[path_size];  // a gone run's new file, on its way out
static char copy_buffer[1 << 16];       // a piece of a file on its way to its copy
static char stream_from[path_size + stream_suffix_size]; // a stream of a file being copied
static char stream_to[path_size + stream_suffix_size];   // the same stream of its copy
static char rescue_prefix[path_size];   // where rescue files go, read ahead of need
static unsigned long long name_seed;    // varies the random names tried; 0: not drawn yet

// A name in the held directory goes through it; any other as it is given.
static file_place place_of(const char* path)
{
    bool inside = directory != no_file && leaf_of(path) == directory_leaf &&
                  std::strncmp(path, directory_path, directory_leaf) == 0;
    return inside ? file_place{directory, path + directory_leaf} : file_place{working_directory, path};
}

// ---- The calls that fail on purpose for the tests -----------------------------------

// 0, or the tests' fault that strikes this call instead of it.
static int fault(save_call call)
{
    int error = save_fault_now(call);
    return error == 0 ? 0 : fail_with(error);
}

static int write_all(host_handle file, const char* data, long length)
{
    while (length > 0) {
        long written = 0;
        int error = fault(call_write);
        if (error == 0) error = write_some(file, data, length, &written);
        if (error != 0) return error;
        if (written == 0) return ENOSPC;
        data += written;
        length -= written;
    }
    return 0;
}

static int sync_file(host_handle file)
{
    int error = fault(call_fsync);
    return error != 0 ? error : flush_to_disk(file);
}

static bool same_object(const file_identity* a, const file_identity* b)
{
    return a->volume == b->volume && a->number == b->number;
}

// The file the save checked must still be the one at its name.
static int still_checked(const char* path, host_handle file)
{
    if (checked_path[0] == 0 || std::strcmp(path, checked_path) != 0) return 0;
    file_status now;
    int error = status_of(file, &now);
    if (error == 0 && !same_object(&now.identity, &checked_identity)) error = fail_with(ECANCELED);
    return error;
}

// An existing file by path, opened to read (or to write over, or only to
// describe), and checked.
enum open_how { to_read, to_write, to_describe };
static int open_existing(const char* path, open_how how, host_handle* file)
{
    int error = fault(call_open);
    if (error != 0) return error;
    file_place place = place_of(path);
    if (how == to_read) error = open_to_read(place, file);
    else if (how == to_write) error = open_to_write(place, file);
    else error = open_to_describe(place, file);
    if (error == 0) error = still_checked(path, *file);
    if (error != 0 && *file != no_file) close_file(*file, 0);
    if (error != 0) *file = no_file;
    return error;
}

bool held_elsewhere(int error)
{
    return error == EBUSY;
}

int move_file(const char* from, const char* to)
{
    int error = fault(call_rename);
    return error != 0 ? error : replace(place_of(from), place_of(to));
}

int add_name(const char* path, const char* name)
{
    int error = fault(call_link);
    return error != 0 ? error : second_name(place_of(path), place_of(name));
}

// Reads from offset 0 until the buffer is full or the file ends; the bytes
// read, or -1 and errno.
static long read_from_start(host_handle file, char* buffer, long size, bool faults)
{
    long length = 0;
    while (length < size) {
        long got = 0;
        int error = faults ? fault(call_read) : 0;
        if (error == 0) error = read_at(file, buffer + length, size - length, length, &got);
        if (error != 0) return -1;
        if (got == 0) break;
        length += got;
    }
    return length;
}

// ---- The save's directory ----------------------------------------------------------

int hold_directory_of(const char* path, file_status* status)
{
    release_directory();
    int error = open_directory(path, &directory, &directory_leaf);
    if (error != 0) return error;
    if (std::snprintf(directory_path, sizeof directory_path, "%s", path) >= static_cast<int>(sizeof directory_path))
        return fail_with(ENAMETOOLONG);
    directory_path[directory_leaf] = 0;
    error = look_at(path, status);
    if (error == 0) {
        std::memcpy(checked_path, path, std::strlen(path) + 1);
        checked_identity = status->identity;
    }
    return error;
}

void release_directory()
{
    if (directory != no_file) close_file(directory, 0);
    directory = no_file;
    checked_path[0] = 0;
}

int look_at(const char* path, file_status* status)
{
    return status_at(place_of(path), status);
}

int may_write(const char* path)
{
    return may_write_at(place_of(path));
}

// ---- The file being edited ----------------------------------------------------------

int hold_file(const char* path, file_status* status)
{
    release_held_file();
    int error = open_to_read(place_of(path), &held);
    return error != 0 ? error : status_of(held, status);
}

long read_held_file(char* bytes, long size)
{
    return read_from_start(held, bytes, size, true);
}

// The held one stays open and locked.
FILE* stream_held_file()
{
    return stream_from_start(held);
}

// Sets alone hold it where a shared lock can be had; that one is let go
// before the next try, as a system may not turn it into the editor's.
static bool only_sets_hold_it()
{
    if (lock_against_editors(held, true) != 0) return false;
    unlock_against_editors(held);
    return true;
}

// A test's fault stands for the whole outcome, the wait included.
int lock_held_file(bool shared, int patience_ms)
{
    int error = fault(call_lock);
    if (error != 0) return error;
    error = lock_against_editors(held, shared);
    for (int waited = 0; !shared && error == EAGAIN && waited < patience_ms && only_sets_hold_it(); waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        error = lock_against_editors(held, false);
    }
    return error;
}

long editor_of_held_file(char* name, int size)
{
    name[0] = 0;
    return held == no_file ? 0 : editor_holding(held, name, size);
}

void release_held_file()
{
    if (held != no_file) close_file(held, 0);
    held = no_file;
}

int lock_for_save(const char* path, int patience_ms)
{
    unlock_after_save();
    for (int waited = 0;; waited += 10) {
        int error = try_save_lock(path, &save_lock);
        if (error != EWOULDBLOCK || waited >= patience_ms) return error;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void unlock_after_save()
{
    if (save_lock != no_file) release_save_lock(save_lock);
    save_lock = no_file;
}

// ---- New files ------------------------------------------------------------------------

// Six characters of a name, different for each attempt.
static void random_letters(char* text, int attempt)
{
    if (name_seed == 0) name_seed = fresh_seed();
    unsigned long long count = std::strlen(name_letters);
    unsigned long long mix = name_seed + 0x9E3779B97F4A7C15ull * static_cast<unsigned long long>(attempt + 1);
    mix ^= mix >> 29;
    for (int k = 0; k < 6; k++, mix /= count) text[k] = name_letters[mix % count];
}

// A new file named name only its owner may open, made like the file like
// stands for (nullptr: none), whose six characters from letters_at on are
// drawn again until the name is free; async-signal-safe.
static int create_unique(char* name, int letters_at, const file_status* like, host_handle* file)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; attempt++) {
        random_letters(name + letters_at, attempt);
        error = create_private(place_of(name), like, file);
    }
    return error;
}

// A new file named after path with the program's mark and six random
// characters, in path's directory.
static int create_beside(char* name, int size, const char* path, const file_status* like, host_handle* file)
{
    if (!name_beside(name, size, path, ".vormix1-tmp-XXXXXX")) return fail_with(ENAMETOOLONG);
    int error = fault(call_create);
    return error != 0 ? error : create_unique(name, static_cast<int>(std::strlen(name)) - 6, like, file);
}

static int copy_content(host_handle from, host_handle to)
{
    for (long long offset = 0;;) {
        long got = 0;
        int error = read_at(from, copy_buffer, sizeof copy_buffer, offset, &got);
        if (error != 0 || got == 0) return error;
        error = write_all(to, copy_buffer, got);
        if (error != 0) return error;
        offset += got;
    }
}

// The stream that suffix names of the file at from_path, which must be a
// stream of the file identified as of, copied to the same stream of to_path.
static int copy_stream(const char* from_path, const file_identity* of, const char* to_path, const char* suffix)
{
    bool fits = std::snprintf(stream_from, sizeof stream_from, "%s%s", from_path, suffix) < static_cast<int>(sizeof stream_from) &&
                std::snprintf(stream_to, sizeof stream_to, "%s%s", to_path, suffix) < static_cast<int>(sizeof stream_to);
    if (!fits) return fail_with(ENAMETOOLONG);
    host_handle from, to;
    file_status status;
    int error = open_to_read(place_of(stream_from), &from);
    if (error != 0) return error;
    error = status_of(from, &status);
    if (error == 0 && !same_object(&status.identity, of)) error = fail_with(ECANCELED);
    if (error == 0) error = create_private(place_of(stream_to), nullptr, &to);
    if (error == 0) {
        error = copy_content(from, to);
        if (error == 0) error = sync_file(to);
        error = close_file(to, error);
    }
    return close_file(from, error);
}

// The streams of the file at from_path, opened as from, each copied to the
// new file at to_path.
static int copy_each_stream(const char* from_path, host_handle from, const char* to_path)
{
    char suffix[stream_suffix_size];
    file_status source;
    int error = named_stream(from, 0, suffix, sizeof suffix);
    if (error == ENOENT) return 0;
    if (error == 0) error = status_of(from, &source);
    for (int index = 1; error == 0; index++) {
        error = copy_stream(from_path, &source.identity, to_path, suffix);
        if (error == 0) error = named_stream(from, index, suffix, sizeof suffix);
    }
    return error == ENOENT ? 0 : error;
}

// Any step that fails but the identity's check (and a full disk) is EACCES:
// written in place, the file keeps its streams, where a stream another
// program holds must not pass for the file held.
int stream_copy_refusal(int error)
{
    return error == 0 || error == ECANCELED || out_of_room(error) ? error : EACCES;
}

// The file at from_path, opened as from, may have streams of bytes beside its
// content (Windows' alternate data streams): the new file at to_path gets
// each of them, read from what was opened.
static int copy_streams(const char* from_path, host_handle from, const char* to_path)
{
    int error = copy_each_stream(from_path, from, to_path);
    int refusal = stream_copy_refusal(error);
    return refusal == error ? error : fail_with(refusal);
}

// The new file named name is finished: it gets the streams of the file at
// source_path (opened as source; no_file: none) and old's attributes (old:
// those of one made anew) once no one else can have opened it, is on disk
// and closed; it goes again when that fails.
static int finish_new_file(host_handle file, const char* name, int error, bool attributes, const file_status* old,
                           const char* source_path, host_handle source)
{
    if (error == 0 && source != no_file) error = copy_streams(source_path, source, name);
    if (error == 0 && attributes) error = give_attributes(file, old, source);
    if (error == 0) error = sync_file(file);
    error = close_file(file, error);
    if (error != 0) remove_file(place_of(name));
    return error;
}

// ---- Reading, writing, replacing ------------------------------------------------------

int read_file(const char* path, char* bytes, long size, long* length)
{
    host_handle file;
    int error = open_existing(path, to_read, &file);
    if (error != 0) return error;
    *length = read_from_start(file, bytes, size, false);
    return close_file(file, *length < 0 ? errno : 0);
}

// The rights given are those of the file at path, or where it is gone,
// old's alone.
int write_beside(const char* path, const char* bytes, long length, const file_status* old, char* temp, int size)
{
    host_handle file, source = no_file;
    int error = old == nullptr ? 0 : open_existing(path, to_describe, &source);
    if (error == ENOENT) error = 0;
    if (error == 0) error = create_beside(temp, size, path, old, &file);
    if (error == 0) error = finish_new_file(file, temp, write_all(file, bytes, length), true, old, path, source);
    return source == no_file ? error : close_file(source, error);
}

// The file at path is checked to be the one the save checked, just before
// the new one takes its name. The way back is no call of the tests' faults:
// it repairs one.
int put_in_place(const char* temp, const char* path, const char* aside)
{
    if (open_file_blocks_replace) release_held_file(); // the run ends after the save
    file_status now;
    int error = 0;
    if (checked_path[0] != 0 && std::strcmp(path, checked_path) == 0 && aside == nullptr) {
        error = status_at(place_of(path), &now);
        if (error == 0 && !same_object(&now.identity, &checked_identity)) error = fail_with(ECANCELED);
        if (error == ENOENT) error = 0;
    }
    if (error == 0) error = move_file(temp, path);
    if (error != 0 && aside != nullptr) replace(place_of(aside), place_of(path));
    if (error == 0) flush_directory(place_of(path));
    return error;
}

int remove_name(const char* path)
{
    return remove_file(place_of(path));
}

// A name create_beside gives: anything, the mark, six of the name letters.
static bool new_file_name(const char* leaf)
{
    static const char mark[] = ".vormix1-tmp-";
    size_t length = std::strlen(leaf), marked = sizeof mark - 1 + 6;
    if (length <= marked || std::strncmp(leaf + length - marked, mark, sizeof mark - 1) != 0) return false;
    for (const char* c = leaf + length - 6; *c != 0; c++)
        if (std::strchr(name_letters, *c) == nullptr) return false;
    return true;
}

void remove_left_over_files(const char* path)
{
    if (start_listing(place_of(path)) != 0) return;
    int leaf = leaf_of(path);
    for (const char* name = next_listed(); name != nullptr; name = next_listed()) {
        bool fits = std::snprintf(left_over_path, sizeof left_over_path, "%.*s%s", leaf, path, name) <
                    static_cast<int>(sizeof left_over_path);
        if (fits && new_file_name(name)) remove_if_abandoned(place_of(left_over_path));
    }
    end_listing();
}

int copy_file(const char* from_path, const char* to_path, const file_status* attributes)
{
    host_handle from, to;
    int error = open_existing(from_path, to_read, &from);
    if (error != 0) return error;
    error = create_beside(copy_path, sizeof copy_path, to_path, attributes, &to);
    if (error == 0) error = finish_new_file(to, copy_path, copy_content(from, to), true, attributes, from_path, from);
    close_file(from, 0);
    if (error == 0) error = move_file(copy_path, to_path);
    if (error != 0) remove_file(place_of(copy_path));
    return error;
}

// As far as it goes: the file is already in trouble.
static void restore(const char* path, const char* old, long old_length)
{
    host_handle file;
    if (open_to_write(place_of(path), &file) != 0) return;
    if (still_checked(path, file) == 0 && write_all(file, old, old_length) == 0 && truncate_to(file, old_length) == 0)
        sync_file(file);
    close_file(file, 0);
}

int write_over(const char* path, const char* bytes, long written, long length, const char* old, long old_length)
{
    host_handle file;
    int error = open_existing(path, to_write, &file);
    if (error != 0) return error;
    if (written > old_length) error = reserve_room(file, written);
    if (error != 0) return close_file(file, error); // nothing is written over yet
    error = write_all(file, bytes, written);
    if (error == 0 && written != length) error = sync_file(file); // the whole before the cut
    if (error == 0) error = truncate_to(file, length);
    if (error == 0) error = sync_file(file);
    error = close_file(file, error);
    if (error != 0) restore(path, old, old_length);
    return error;
}

// ---- Rescue files -----------------------------------------------------------------------

// Read before the run needs it, so that a rescue from a signal handler or a
// crash reads no environment.
void prepare_rescue_directory()
{
    find_rescue_directory(rescue_prefix, sizeof rescue_prefix);
    name_seed = fresh_seed();
}

// The name is built by hand, so that no call outside the async-signal-safe
// ones is made; it ends in .txt, which a double click opens. Its directory
// is flushed too, so that the file survives a power cut.
int write_prepared_rescue_file(const char* text, int length, char* name, int size)
{
    static const char stem[] = "vormix1-XXXXXX.txt";
    int prefix = static_cast<int>(std::strlen(rescue_prefix));
    if (prefix == 0 || prefix + static_cast<int>(sizeof stem) - 1 >= size) return ENAMETOOLONG;
    std::memcpy(name, rescue_prefix, prefix);
    std::memcpy(name + prefix, stem, sizeof stem);
    host_handle file;
    int error = create_unique(name, prefix + 8, nullptr, &file);
    if (error == 0) error = finish_new_file(file, name, write_all(file, text, length), false, nullptr, nullptr, no_file);
    if (error == 0) flush_directory(place_of(name));
    return error;
}

int write_rescue_file(const char* text, int length, char* name, int size)
{
    prepare_rescue_directory();
    return write_prepared_rescue_file(text, length, name, size);
}
