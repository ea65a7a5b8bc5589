// What the fuzzers share: the private working directory of a run, on a RAM
// file system where there is one (the save and the journal flush each file
// they write), and the way a broken promise ends the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// what, after the fuzzer's name, on standard error; libFuzzer keeps the input.
[[noreturn]] inline void fuzz_fail(const char* fuzzer, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", fuzzer, what);
    std::abort();
}

// A new directory for this run into directory (size bytes), in /dev/shm where
// it can be written, else in $TMPDIR (else /tmp); TMPDIR then names it, so
// that a rescue file or a journal put there stays in it.
inline void make_fuzz_directory(char* directory, int size, const char* fuzzer)
{
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    std::snprintf(directory, size, "%s/vormix1-fuzz-XXXXXX", base != nullptr ? base : "/tmp");
    if (mkdtemp(directory) == nullptr) fuzz_fail(fuzzer, "cannot make a working directory");
    setenv("TMPDIR", directory, 1);
}
