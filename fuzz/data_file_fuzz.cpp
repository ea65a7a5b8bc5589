// Fuzzing the data file's scanner: any bytes load, and what the editor then
// saves loads back without a notice to the same values bit for bit (a NaN by
// its sign, all the file keeps of it) and saves again to the same bytes. The
// bytes also serve as a file name: its notice sends no control byte of it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "fuzz/fuzz_support.h"
#include "machine/headless/headless.h"

static char directory[64];       // private working directory of this run
static char input_name[96];      // the fuzz input as a data file
static char saved_name[96];      // what the editor saved of it
static char crafted_name[400];   // the input as a name in the working directory
static char first_text[8192];    // the saved file's bytes
static char second_text[8192];   // the bytes of the save after the reload
static parameter_values loaded;  // the set as the input gave it

[[noreturn]] static void fail(const char* what)
{
    fuzz_fail("data file", what);
}

static void remove_files()
{
    unlink(input_name);
    unlink(saved_name);
    rmdir(directory);
}

// In a directory of its own on a RAM file system where there is one: the save
// syncs every file.
static void make_directory()
{
    make_fuzz_directory(directory, sizeof directory, "data file");
    std::snprintf(input_name, sizeof input_name, "%s/input.dat", directory);
    std::snprintf(saved_name, sizeof saved_name, "%s/saved.dat", directory);
    std::atexit(remove_files);
}

static void write_bytes(const char* name, const uint8_t* data, size_t size)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) != 0)
        fail("cannot write the input file");
}

static long read_bytes(const char* name, char* text, long size)
{
    int fd = open(name, O_RDONLY);
    if (fd < 0) fail("the saved file is missing");
    long length = read(fd, text, size);
    close(fd);
    if (length < 0 || length == size) fail("the saved file cannot be read whole");
    return length;
}

// The file keeps a double's bits, and of a NaN only its sign.
static bool same_double(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

static bool same_set(const parameter_values& a, const parameter_values& b)
{
    for (int i = 0; i < 60; i++)
        if (!same_double(a.initial_data[i], b.initial_data[i]) ||
            !same_double(a.boundary_conditions[i], b.boundary_conditions[i]))
            return false;
    for (int i = 0; i < 30; i++)
        if (a.print_parameters[i] != b.print_parameters[i]) return false;
    for (int i = 0; i < 17; i++)
        if (!same_double(a.calculation_conditions[i], b.calculation_conditions[i])) return false;
    return true;
}

// 167 lines, each a number and CR LF.
static bool has_167_lines(const char* text, long length)
{
    int lines = 0;
    for (long k = 0; k < length; k++) {
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) return false;
        if (text[k] == '\n') lines++;
    }
    return lines == 167 && length > 0 && text[length - 1] == '\n';
}

static long save_and_read(char* text)
{
    unlink(saved_name);
    headless_reset();
    if (save_parameter_set(saved_name) != 0) fail("the save failed");
    return read_bytes(saved_name, text, sizeof first_text);
}

// The input's bytes as one name in the directory, slashes and NULs left out;
// loading it may only print the line ends and bells of the notices themselves.
static void load_as_name(const uint8_t* data, size_t size)
{
    int length = std::snprintf(crafted_name, sizeof crafted_name, "%s/", directory);
    for (size_t k = 0; k < size && length < 300; k++)
        if (data[k] != '/' && data[k] != 0) crafted_name[length++] = static_cast<char>(data[k]);
    crafted_name[length] = 0;
    headless_reset();
    load_parameter_set(crafted_name);
    for (unsigned char c : headless_console())
        if ((c < 0x20 && c != '\n' && c != '\a') || c == 0x7F) fail("a control byte of the name reached the console");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (directory[0] == 0) make_directory();
    write_bytes(input_name, data, size);
    headless_reset();
    parameter_set = {};
    load_parameter_set(input_name);
    loaded = parameter_set;

    long first_length = save_and_read(first_text);
    if (!has_167_lines(first_text, first_length)) fail("the saved file is not 167 lines ending in CR LF");
    // Every element must come from the file: none may keep this pattern.
    std::memset(&parameter_set, 0xA5, sizeof parameter_set);
    headless_reset();
    load_parameter_set(saved_name);
    if (!headless_console().empty()) fail("the saved file loads with a notice");
    if (!same_set(loaded, parameter_set)) fail("the saved file loads to other values");

    long second_length = save_and_read(second_text);
    if (second_length != first_length || std::memcmp(first_text, second_text, first_length) != 0)
        fail("saving the reloaded values gives other bytes");
    load_as_name(data, size);
    return 0;
}
