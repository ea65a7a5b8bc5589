// Reading the data file for the load and writing it without ever leaving it
// half written: a new file beside it renamed over it, or where that cannot
// serve a write in place that puts the old content back on failure; what the
// load read, so the save keeps a file changed meanwhile; the .bak.
#include "data/data_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/file_notices.h"
#include "host/file.h"
#include "machine/messages.h"

// What the load found under the name.
enum loaded_kind {
    file_new,        // nothing: the save creates it
    file_read,       // a regular file, read
    file_unreadable, // a regular file that could not be read: kept whole as .bak
    file_refused,    // no regular file, or no way to it: the values go to a rescue file
};

static loaded_kind loaded;                   // what the load found
static file_identity loaded_identity;        // what identified the file as read
static file_status loaded_status;            // its mode and owner then, for a file deleted meanwhile
static char loaded_text[1 << 20];            // its first bytes as read
static long loaded_length;                   // how many of them
static bool loaded_whole;                    // loaded_text holds all of the file
static bool backup_existed;                  // the .bak was there at the load
static file_identity backup_identity;        // and what identified it
static bool backup_replaced;                 // the save replaces that older .bak
static bool at_backup;                       // the save's step under way, or that failed, is the .bak's
static const char* held_name;                // the file another program held when the save failed
static bool setting;                         // the run is a script's set: the load looks for an editor
static bool found_editor;                    // the set's load found an editor holding the file
static bool save_locked;                     // the save's lock is held (for a set, from its load on)
static char announced_backup[path_size + 8]; // the .bak the load's notices named
static char refusal[200];                    // why the save goes to a rescue file (CP866)
static char target_path[path_size];          // the file the data file name leads to
static char temp_path[path_size + 20];       // a new file being written beside its target
static char backup_path[path_size + 8];      // the target's .bak
static char old_content[(1 << 20) + 1];      // the file as it is on disk at the save
static long old_length;                      // bytes of old_content that hold the file
static char padded_text[sizeof old_content]; // new text padded with blanks to the old length

constexpr int editor_save_patience_ms = 30000; // a hung save (a dead file server) must not take the other's values too

// ---- What the load read ---------------------------------------------------------

static bool same_file(const file_identity* a, const file_identity* b)
{
    return a->volume == b->volume && a->number == b->number && a->size == b->size &&
           a->modified_seconds == b->modified_seconds && a->modified_nanoseconds == b->modified_nanoseconds &&
           a->changed_seconds == b->changed_seconds && a->changed_nanoseconds == b->changed_nanoseconds;
}

// The .bak the target would get, and whether one is there now: an older .bak
// the save may replace; one that comes later is another's and is kept.
static void note_backup()
{
    if (!name_beside(announced_backup, sizeof announced_backup, target_path, ".bak"))
        std::snprintf(announced_backup, sizeof announced_backup, "%s.bak", target_path);
    file_status status;
    note_backup_to_announce(announced_backup);
    backup_existed = look_at(announced_backup, &status) == 0;
    if (backup_existed) backup_identity = status.identity;
}

static void forget_loaded_file()
{
    release_held_file();
    loaded = file_new;
    loaded_length = 0;
    loaded_whole = false;
    backup_existed = false;
}

// The load refuses the file: reason and detail say why the save will write
// a rescue file instead.
static void refuse(const char* reason, const char* detail)
{
    std::snprintf(refusal, sizeof refusal, "%s%s", reason, detail);
    loaded = file_refused;
}

static const char* kind_of_file(file_kind kind)
{
    switch (kind) {
    case kind_directory: return message_text(msg_kind_directory);
    case kind_pipe: return message_text(msg_kind_pipe);
    case kind_character_device: return message_text(msg_kind_character_device);
    case kind_block_device: return message_text(msg_kind_block_device);
    case kind_socket: return message_text(msg_kind_socket);
    case kind_link: return message_text(msg_kind_link);
    default: return message_text(msg_kind_special);
    }
}

// The file's bytes, read from its start into loaded_text; 0 or an errno.
static int keep_loaded_text()
{
    loaded_length = read_held_file(loaded_text, sizeof loaded_text);
    if (loaded_length < 0) {
        loaded_length = 0;
        return errno;
    }
    loaded_whole = loaded_length < static_cast<long>(sizeof loaded_text);
    return 0;
}

// The file at the name held and locked, the lock taken before the file is
// read: an editor waits for sets under way, and one of them may replace the
// file meanwhile, which is then held anew. 0 or why it could not be opened;
// the lock's outcome in *lock.
static int hold_and_lock(file_status* status, int* lock)
{
    for (int tries = 1;; tries++) {
        int error = hold_file(target_path, status);
        if (error != 0 || status->kind != kind_regular) return error;
        *lock = lock_held_file(setting, set_patience_ms);
        file_status now;
        bool replaced = look_at(target_path, &now) == 0 && (now.identity.volume != status->identity.volume ||
                                                            now.identity.number != status->identity.number);
        if (!replaced || *lock != 0 || tries == 10) return 0;
    }
}

// A regular file, opened without waiting for anything: its bytes and what
// identifies it are kept, and it is held and locked while it is edited.
static FILE* read_regular_file(const char* file_name)
{
    file_status status;
    int lock = 0;
    int error = hold_and_lock(&status, &lock);
    if (error == 0 && status.kind != kind_regular) { // it changed since it was looked at
        release_held_file();
        refuse(message_text(msg_not_regular), kind_of_file(status.kind));
        announce_refused(file_name, refusal);
        return nullptr;
    }
    if (error == 0) loaded_identity = status.identity;
    if (error == 0) loaded_status = status;
    if (error == 0) error = keep_loaded_text();
    FILE* file = error == 0 ? stream_held_file() : nullptr;
    if (error == 0 && file == nullptr) error = EMFILE;
    if (error != 0) {
        release_held_file();
        loaded = file_unreadable;
        loaded_whole = false;
        announce_unreadable(file_name, reason_of(error));
        return nullptr;
    }
    loaded = file_read;
    // Found now, before anything is typed, rather than at the save.
    int unwritable = may_write(target_path);
    if (unwritable != 0) announce_unwritable(file_name, reason_of(unwritable));
    found_editor = setting && lock == EAGAIN;
    if (found_editor) return file; // the set says so, in its own words
    if (lock == EAGAIN) announce_edited_elsewhere(file_name);
    else if (lock != 0) announce_unlocked(file_name, reason_of(lock));
    return file;
}

FILE* open_data_file(const char* file_name)
{
    forget_loaded_file();
    found_editor = false;
    file_status status;
    int error = follow_links(file_name, target_path, sizeof target_path);
    if (error == 0) error = look_at(target_path, &status);
    if (error != 0 && error != ENOENT) refuse(reason_of(error), "");
    else if (error == 0 && status.kind != kind_regular) refuse(message_text(msg_not_regular), kind_of_file(status.kind));
    if (loaded == file_refused) {
        announce_refused(file_name, refusal);
        return nullptr;
    }
    note_backup();
    if (error == ENOENT) {
        announce_new_file(file_name);
        return nullptr;
    }
    loaded_identity = status.identity;
    loaded_status = status;
    return read_regular_file(file_name);
}

const char* data_file_target()
{
    return target_path;
}

bool data_file_missing()
{
    return loaded == file_new;
}

bool data_file_as_read(const file_identity** identity, const char** bytes, long* length)
{
    *identity = &loaded_identity;
    *bytes = loaded_text;
    *length = loaded_length;
    return loaded == file_read;
}

const char* data_file_held()
{
    return held_name;
}

// ---- Writing in place -------------------------------------------------------

// The outcome of a step of the .bak's: a failure stays its.
static int backup_step(int error)
{
    at_backup = error != 0;
    return error;
}

static int read_old_content()
{
    int error = read_file(target_path, old_content, sizeof old_content, &old_length);
    if (error != 0) return error;
    return old_length == static_cast<long>(sizeof old_content) ? EFBIG : 0;
}

// Whether the file on disk is no longer what the load read: by its bytes
// where the load kept them all, else by what identifies it.
static bool changed_since_load(const file_status* now)
{
    if (loaded == file_new) return true;
    if (!loaded_whole || read_old_content() != 0) return !same_file(&now->identity, &loaded_identity);
    return old_length != loaded_length || std::memcmp(old_content, loaded_text, old_length) != 0;
}

// For a file that no new file can replace (its directory is closed to us, it
// has other names, no room for a second copy, no shorter name): its content is
// written over, and it gets its old content back when a step fails.
static int write_in_place(const char* text, int length, const file_status* old, bool backup)
{
    int error = read_old_content();
    if (error == 0 && backup) error = backup_step(copy_file(target_path, backup_path, old));
    if (error != 0) return error;
    // A shorter new text goes out padded with blanks over the whole old file,
    // so a run killed before the truncation leaves the new values followed by
    // white space, never the new text followed by the old file's tail.
    long written = length;
    if (old_length > length) {
        std::memcpy(padded_text, text, length);
        std::memset(padded_text + length, ' ', old_length - length);
        text = padded_text;
        written = old_length;
    }
    return write_over(target_path, text, written, length, old_content, old_length);
}

// ---- Replacing by a new file --------------------------------------------------

// The failures after which writing over the old file's bytes may still work;
// EXDEV: the name is a mount point (a file bound into a container), which no
// rename may replace.
static bool in_place_may_serve(int error)
{
    return error == EACCES || error == EPERM || error == ENAMETOOLONG || error == EXDEV || out_of_room(error);
}

// The .bak of a file about to be replaced: a second name of the old file,
// which costs nothing at any size and keeps its holes; a copy where the file
// system has no second names. A file that cannot be read cannot be copied:
// it moves to the .bak itself until the new file takes its name. *linked or
// *moved tells which.
static int make_backup(const file_status* old, bool* linked, bool* moved)
{
    if (backup_replaced) {
        int error = remove_name(backup_path);
        if (error != 0 && error != ENOENT) return backup_step(error);
    }
    *linked = add_name(target_path, backup_path) == 0;
    if (*linked) return 0;
    if (loaded != file_unreadable) return backup_step(copy_file(target_path, backup_path, old));
    int error = move_file(target_path, backup_path);
    *moved = error == 0;
    return backup_step(error);
}

// The usual way: a complete new file beside the old one, renamed over it.
static int replace_by_rename(const char* text, int length, const file_status* old, bool backup)
{
    int error = write_beside(target_path, text, length, old, temp_path, sizeof temp_path);
    bool written = error == 0;
    bool linked = false, moved = false;
    if (error == 0 && backup) error = make_backup(old, &linked, &moved);
    if (error == 0) error = put_in_place(temp_path, target_path, moved ? backup_path : nullptr);
    if (error == 0) return 0;
    if (written) remove_name(temp_path);
    // A file with no name left has nothing to write over.
    if (old == nullptr || old->names == 0 || !in_place_may_serve(error)) return error;
    if (linked) remove_name(backup_path); // written in place, the file would change under it
    return write_in_place(text, length, old, backup);
}

// backup_path: the target's .bak, or where a .bak that came after the load
// must be kept, the first free numbered name.
static int choose_backup()
{
    backup_replaced = false;
    if (!name_beside(backup_path, sizeof backup_path, target_path, ".bak")) return ENAMETOOLONG;
    file_status status;
    int error = look_at(backup_path, &status);
    if (error != 0) return error == ENOENT ? 0 : error;
    if (backup_existed && same_file(&status.identity, &backup_identity)) {
        backup_replaced = true;
        return 0;
    }
    for (int number = 1; number < 1000; number++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%d.bak", number);
        if (!name_beside(backup_path, sizeof backup_path, target_path, suffix)) return ENAMETOOLONG;
        error = look_at(backup_path, &status);
        if (error != 0) return error == ENOENT ? 0 : error;
    }
    return EEXIST;
}

// After a save the file on disk is what the editor knows of it.
static void remember_saved(const char* text, int length)
{
    loaded = file_read;
    std::memcpy(loaded_text, text, length);
    loaded_length = length;
    loaded_whole = true;
    file_status status;
    if (look_at(target_path, &status) == 0) {
        loaded_identity = status.identity;
        loaded_status = status;
    }
    note_backup();
}

// The save of a regular file that is there; 0 or an errno.
static int replace_file(const char* file_name, const char* text, int length, const file_status* old, bool keep_backup)
{
    bool changed = changed_since_load(old);
    bool backup = keep_backup || changed || loaded == file_unreadable;
    int error = may_write(target_path);
    if (error == 0 && backup) error = choose_backup();
    if (error != 0) return error;
    if (old->names > 1) error = write_in_place(text, length, old, backup);
    else error = replace_by_rename(text, length, old, backup);
    if (error != 0) return error;
    if (changed) announce_changed(file_name, loaded == file_new, backup_path);
    else if (backup && std::strcmp(backup_path, announced_backup) != 0) announce_backup_made(backup_path);
    return 0;
}

// The check of the file on disk and its replace are one step against
// another vormix1 saving the same file.
static const char* write_data_file_locked(const char* file_name, const char* text, int length, bool keep_backup)
{
    file_status old;
    int error = hold_directory_of(target_path, &old);
    bool exists = error == 0;
    if (error == ENOENT) error = 0;
    if (error == 0 && save_locked) remove_left_over_files(target_path);
    if (error == 0 && exists && old.kind != kind_regular) {
        release_directory();
        refuse(message_text(msg_not_regular), kind_of_file(old.kind));
        return refusal; // and so does any later save
    }
    // A file the load read and that was deleted meanwhile comes back with its
    // mode and owner.
    bool deleted = error == 0 && !exists && loaded != file_new;
    file_status gone = loaded_status;
    gone.names = 0;
    if (error == 0) error = exists ? replace_file(file_name, text, length, &old, keep_backup)
                                   : replace_by_rename(text, length, deleted ? &gone : nullptr, false);
    if (error == 0 && deleted) announce_recreated(file_name);
    if (error == 0) remember_saved(text, length);
    release_directory();
    if (held_elsewhere(error)) held_name = at_backup ? backup_path : file_name;
    return error != 0 ? reason_of(error) : nullptr;
}

const char* write_data_file(const char* file_name, const char* text, int length, bool keep_backup)
{
    held_name = nullptr;
    at_backup = false;
    if (loaded == file_refused) return refusal;
    int error = follow_links(file_name, target_path, sizeof target_path);
    if (error == 0 && target_path[0] == 0) error = ENOENT;
    if (error != 0) return reason_of(error);
    if (setting) return write_data_file_locked(file_name, text, length, keep_backup); // its lock is held already
    save_locked = lock_for_save(target_path, editor_save_patience_ms) == 0;
    const char* reason = write_data_file_locked(file_name, text, length, keep_backup);
    unlock_after_save();
    save_locked = false;
    return reason;
}

// ---- A script's set ---------------------------------------------------------------

// The name's target, as the load and the save will find it.
static int find_target(const char* file_name)
{
    int error = follow_links(file_name, target_path, sizeof target_path);
    return error == 0 && target_path[0] == 0 ? ENOENT : error;
}

int lock_data_file_for_set(const char* file_name)
{
    setting = true;
    int error = find_target(file_name);
    if (error == 0) error = lock_for_save(target_path, set_patience_ms);
    save_locked = error == 0;
    return error;
}

void unlock_data_file_for_set()
{
    release_held_file();
    unlock_after_save();
    save_locked = false;
}

bool data_file_in_editor()
{
    return found_editor;
}

long data_file_editor(char* name, int size)
{
    return editor_of_held_file(name, size);
}

// Looked at first: only a regular file is opened, as by the load.
bool data_file_edited_now(const char* file_name)
{
    file_status status;
    bool edited = find_target(file_name) == 0 && look_at(target_path, &status) == 0 && status.kind == kind_regular &&
                  hold_file(target_path, &status) == 0 && lock_held_file(true, 0) == EAGAIN;
    release_held_file();
    return edited;
}
