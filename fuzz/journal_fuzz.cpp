// Fuzzing the journal's reader: any bytes, planted as the journal a gone run
// left beside a data file, go through the journal's start and its answer
// (taken or kept, then saved or given back) as a run would. The data file is
// never written, and a journal whose values are kept still holds its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/data_file.h"
#include "data/journal.h"
#include "data/parameter_set.h"
#include "fuzz/fuzz_support.h"
#include "machine/headless/headless.h"

static char directory[64];          // private working directory of this run
static char state_directory[96];    // its $XDG_STATE_HOME
static char data_name[96];          // the data file
static char journal_name[128];      // the gone run's journal beside it
static char data_text[167 * 8];     // the data file's bytes
static long data_length;            // how many
static char found_bytes[1 << 16];   // a file's bytes, read back

[[noreturn]] static void fail(const char* what)
{
    fuzz_fail("journal", what);
}

// Everything below folder removed; the folder itself too when remove_folder.
static void empty_folder(const char* folder, bool remove_folder)
{
    DIR* listing = opendir(folder);
    while (listing != nullptr) {
        dirent* entry = readdir(listing);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        char path[512];
        std::snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
        if (unlink(path) != 0) empty_folder(path, true);
    }
    if (listing != nullptr) closedir(listing);
    if (remove_folder) rmdir(folder);
}

static void remove_files()
{
    empty_folder(directory, true);
}

static void write_bytes(const char* name, const void* bytes, size_t size)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, bytes, size) != static_cast<ssize_t>(size) || close(fd) != 0) fail("cannot write a file");
}

static long read_bytes(const char* name)
{
    int fd = open(name, O_RDONLY);
    if (fd < 0) return -1;
    long length = read(fd, found_bytes, sizeof found_bytes);
    close(fd);
    return length;
}

// In a directory of its own on a RAM file system where there is one: each
// journal write is flushed.
static void make_directory()
{
    make_fuzz_directory(directory, sizeof directory, "journal");
    std::snprintf(state_directory, sizeof state_directory, "%s/state", directory);
    std::snprintf(data_name, sizeof data_name, "%s/data.dat", directory);
    std::snprintf(journal_name, sizeof journal_name, "%s.vormix1-journal.txt", data_name);
    setenv("XDG_STATE_HOME", state_directory, 1);
    for (int k = 0; k < 167; k++) data_length += std::snprintf(data_text + data_length, 8, "%d\r\n", k + 1);
    std::atexit(remove_files);
}

// Whether some file of the folder (its own journals and kept ones) holds
// exactly bytes.
static bool kept_somewhere(const uint8_t* bytes, size_t size)
{
    bool kept = false;
    DIR* listing = opendir(directory);
    while (listing != nullptr && !kept) {
        dirent* entry = readdir(listing);
        if (entry == nullptr) break;
        char path[512];
        std::snprintf(path, sizeof path, "%s/%s", directory, entry->d_name);
        long length = read_bytes(path);
        kept = length == static_cast<long>(size) && std::memcmp(found_bytes, bytes, size) == 0;
    }
    if (listing != nullptr) closedir(listing);
    return kept;
}

// The first byte chooses the answer and how the run ends; all of the bytes
// are the journal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > sizeof found_bytes - 1) return -1;
    if (directory[0] == 0) make_directory();
    empty_folder(directory, false);
    write_bytes(data_name, data_text, data_length);
    write_bytes(journal_name, data, size);
    headless_reset();
    parameter_set = {};
    load_parameter_set(data_name);
    start_journal(data_name, data_file_target());
    bool take = size > 0 && (data[0] & 1) != 0, saved = size > 0 && (data[0] & 2) != 0;
    bool found = journal_found();
    if (found && take) take_found_journal();
    if (found && !take) keep_found_journal();
    if (found && !take && !kept_somewhere(data, size)) fail("a journal whose values were kept lost its bytes");
    if (saved) remove_journal();
    else abandon_journal();
    if (read_bytes(data_name) != data_length || std::memcmp(found_bytes, data_text, data_length) != 0)
        fail("the data file changed");
    return 0;
}
