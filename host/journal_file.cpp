// The journal's file steps, the same on every system, over the calls each
// platform file gives (host/journal_platform.h): its names, whole writes and
// reads, and this run's journal flushed to the device by a thread of its own,
// so that a slow disk never holds up the editing.
#include "host/journal_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/journal_platform.h"

static host_handle journals[journal_slot_count] = {no_file, no_file}; // the open journals
static char place_folder[path_size];            // a place's directory being found
static int flushed_slot = -1;                   // the journal the flusher flushes, -1: none
static std::atomic<unsigned long> writes_done;  // its writes so far
static std::atomic<unsigned long> writes_flushed; // those on the device: all done when its last flush began
static std::atomic<int> flush_failure;          // the first of its flushes that failed; 0: none
static std::atomic<bool> flusher_ending;        // the flusher returns once nothing waits
static bool made_here[journal_slot_count];      // made by this run: flushed beside
static volatile bool crashing;                  // a crash's handler has the run: no thread is started or awaited

// ---- Names ---------------------------------------------------------------------------

static const char* base_of(const char* path)
{
    const char* base = path;
    for (const char* c = path; *c != 0; c++)
        if (std::strchr(name_separators, *c) != nullptr) base = c + 1;
    return base;
}

bool journal_place(int k, const char* path, const char* suffix, char* name, int size, bool make)
{
    if (!journal_directory(k, make, place_folder, sizeof place_folder)) return false;
    const char* base = base_of(path);
    int keep = static_cast<int>(std::strlen(base));
    int room = longest_name - static_cast<int>(std::strlen(suffix));
    if (keep > room) {
        keep = room > 1 ? room : 1;
        while (keep > 1 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) keep--;
    }
    int length = std::snprintf(name, size, "%s%s%.*s%s", place_folder, path_separator, keep, base, suffix);
    return length > 0 && length < size;
}

// ---- The flusher ------------------------------------------------------------------------
// Each write is counted once it is done, then the flusher is asked; it notes
// the count before each flush, so a write it did not see is flushed next.

static void flush_beside()
{
    for (;;) {
        wait_for_flush_request();
        unsigned long done = writes_done;
        if (done != writes_flushed) {
            int error = flush_data_to_disk(journals[flushed_slot]);
            int none = 0;
            if (error != 0) flush_failure.compare_exchange_strong(none, error);
            writes_flushed = done;
        }
        if (flusher_ending && writes_flushed == writes_done) return;
    }
}

// A journal of this run's making; where no thread can be had, each write is
// flushed before it returns, as the system's own calls would.
static void start_flushing(journal_slot slot)
{
    if (flushed_slot >= 0 || !made_here[slot] || crashing) return; // another journal has it; or no thread now
    writes_done = writes_flushed = 0;
    flush_failure = 0;
    flusher_ending = false;
    if (start_flusher(flush_beside)) flushed_slot = slot;
}

// Every write flushed, then the thread gone: 0, or the first flush that
// failed. A forked child has no flusher: what it wrote is flushed here.
static int stop_flushing()
{
    int error = 0;
    if (flusher_lives()) {
        flusher_ending = true;
        request_flush();
        join_flusher();
    } else {
        error = flush_data_to_disk(journals[flushed_slot]);
    }
    flushed_slot = -1;
    return error != 0 ? error : flush_failure.load();
}

// Whether slot's writes go to a flusher that runs.
static bool flushed_beside(journal_slot slot)
{
    return flushed_slot == slot && flusher_lives();
}

void journal_in_crash()
{
    crashing = true;
}

// ---- The journal files ----------------------------------------------------------------------

int open_journal(journal_slot slot, const char* path, bool create)
{
    close_journal(slot);
    host_handle file = no_file;
    int error = open_journal_file(path, create, &file);
    if (error != 0) return error;
    error = hold_journal_file(file);
    if (error != 0) {
        close_file(file, 0);
        if (create) remove_file(file_place{working_directory, path}); // nothing of ours is left
        return error;
    }
    if (create) flush_directory(file_place{working_directory, path}); // its name made to last
    journals[slot] = file;
    made_here[slot] = create;
    start_flushing(slot);
    return 0;
}

void close_journal(journal_slot slot)
{
    if (flushed_slot == slot) stop_flushing();
    if (journals[slot] != no_file) close_file(journals[slot], 0);
    journals[slot] = no_file;
    made_here[slot] = false;
}

// The flusher's last failure comes back with the next write: that value is
// not on the device, and the run then rescues elsewhere.
int write_journal(journal_slot slot, long offset, const char* bytes, long length)
{
    host_handle file = journals[slot];
    if (file == no_file) return EBADF;
    while (length > 0) {
        long written = 0;
        int error = write_at(file, bytes, length, offset, &written);
        if (error != 0) return error;
        if (written == 0) return ENOSPC;
        bytes += written;
        offset += written;
        length -= written;
    }
    start_flushing(slot); // again after a settle
    if (!flushed_beside(slot)) return flush_data_to_disk(file);
    writes_done++;
    request_flush();
    return flush_failure;
}

// The flusher drains and ends, where the thread may wait for it; a crash's
// handler flushes by itself and leaves it to end with the process.
int settle_journal(journal_slot slot)
{
    host_handle file = journals[slot];
    if (file == no_file) return EBADF;
    if (flushed_slot == slot && !crashing) return stop_flushing();
    int error = flush_data_to_disk(file);
    return error != 0 ? error : flushed_slot == slot ? flush_failure.load() : 0;
}

int cut_journal(journal_slot slot, long length)
{
    host_handle file = journals[slot];
    if (file == no_file) return EBADF;
    int error = truncate_to(file, length);
    return error != 0 ? error : flush_data_to_disk(file);
}

long read_journal(journal_slot slot, char* bytes, long size)
{
    host_handle file = journals[slot];
    if (file == no_file) return -1;
    long length = 0;
    while (length < size) {
        long got = 0;
        if (read_at(file, bytes + length, size - length, length, &got) != 0) return -1;
        if (got == 0) break;
        length += got;
    }
    return length;
}
