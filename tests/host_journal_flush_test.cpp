// The journal's flush beside the editing (host/journal_file.cpp) on a slow
// disk: a run killed at any moment keeps every value whose store returned,
// every ending of a run (a save, an abandoned start, a rescue, a save that
// failed) finds the flush done and its thread joined, and a flush that failed
// beside is never taken for one that worked. This program's own
// fdatasync stands before the C library's and takes its time like a USB
// stick's; its own pthread_create and pthread_join count the threads.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "data/data_file.h"
#include "data/journal.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "machine/headless/headless.h"
#include "support/file_check.h"
#include "support/temp.h"

namespace fs = std::filesystem;

namespace {

std::atomic<int> slow_flush_us; // how long each flush takes the device, in microseconds
std::atomic<bool> flushes_fail; // the device fails each flush (EIO), as a USB stick pulled out would
std::atomic<int> live_threads;  // started by the program and not yet joined

template <typename F> F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {
int fdatasync(int fd)
{
    if (slow_flush_us > 0) usleep(slow_flush_us);
    if (flushes_fail) {
        errno = EIO;
        return -1;
    }
    return real<int (*)(int)>("fdatasync")(fd);
}
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* argument)
{
    int error = real<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create")(
        thread, attributes, body, argument);
    if (error == 0) live_threads++;
    return error;
}
int pthread_join(pthread_t thread, void** result)
{
    int error = real<int (*)(pthread_t, void**)>("pthread_join")(thread, result);
    if (error == 0) live_threads--;
    return error;
}
}

namespace {

constexpr int places = 10;  // the values stored go round the first places of the set
constexpr int stores = 400; // a child's stores, each a value larger than the one before

std::string base_file()
{
    std::string text;
    for (int k = 0; k < 167; k++) text += (k >= 120 && k < 150 ? "0" : "0.5") + std::string("\r\n");
    return text;
}

// The value at place index of a journal's text (its lines of journal_line_size bytes).
double journal_value(const std::string& journal, int index)
{
    return std::strtod(journal.c_str() + index * journal_line_size, nullptr);
}

class JournalFlush : public ::testing::Test {
protected:
    fs::path root; // everything of one test
    std::string data;

    void SetUp() override
    {
        root = make_temp_directory("journal-flush");
        ASSERT_FALSE(root.empty());
        data = (root / "steel.dat").string();
        write_file(data, base_file());
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        setenv("TMPDIR", root.c_str(), 1);
        headless_reset();
    }
    void TearDown() override
    {
        slow_flush_us = 0;
        flushes_fail = false;
        remove_journal();
        unsetenv("XDG_STATE_HOME");
        unsetenv("TMPDIR");
        remove_temp_directory(root);
    }
};

// A scripted editing run stores value after value (each one more than the
// last, round the first places) on a disk whose flush takes 2 ms, telling the
// test each store that returned. The test paces it store by store up to a
// random point, lets it run free and kills it with SIGKILL a random moment
// later, in the middle of its stores and of a flush. The journal it leaves
// holds every value it told of, or a later one.
TEST_F(JournalFlush, NothingStoredIsLostWhenARunIsKilledAtAnyMoment)
{
    std::mt19937 random(20270104);
    std::string journal = data + ".vormix1-journal.txt";
    int killed_storing = 0;
    for (int run = 0; run < 40; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        fs::remove(journal);
        int told[2], paced[2];
        ASSERT_EQ(0, pipe(told));
        ASSERT_EQ(0, pipe(paced));
        pid_t child = fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            close(told[0]);
            close(paced[1]);
            slow_flush_us = 2000;
            load_parameter_set(data.c_str());
            start_journal(data.c_str(), data_file_target());
            char go = 'p';
            for (int value = 1; value <= stores; value++) {
                if (go == 'p' && read(paced[0], &go, 1) != 1) _exit(3);
                begin_parameter_store();
                parameter_set.initial_data[value % places] = value;
                end_parameter_store();
                if (write(told[1], &value, sizeof value) != sizeof value) _exit(2);
            }
            _exit(0);
        }
        close(told[1]);
        close(paced[0]);
        int free_after = std::uniform_int_distribution<int>(0, stores / 2)(random);
        int last_told = 0, value = 0;
        for (int k = 0; k < free_after && write(paced[1], "p", 1) == 1; k++)
            if (read(told[0], &value, sizeof value) == sizeof value) last_told = value;
        ASSERT_EQ(1, write(paced[1], "f", 1));
        usleep(std::uniform_int_distribution<int>(0, 3000)(random));
        kill(child, SIGKILL);
        while (read(told[0], &value, sizeof value) == sizeof value) last_told = value; // told before the kill
        close(told[0]);
        close(paced[1]);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        if (WIFSIGNALED(status) && last_told < stores) killed_storing++;
        if (last_told == 0) continue; // killed before its first store returned
        ASSERT_TRUE(fs::exists(journal));
        std::string left = read_file(journal);
        ASSERT_GE(static_cast<int>(left.size()), journal_lines_size);
        for (int place = 0; place < places; place++) {
            int last_at_place = last_told - (last_told - place + places) % places; // the last told value stored there
            if (last_at_place <= 0) continue;
            EXPECT_GE(journal_value(left, place), last_at_place) << "place " << place << ", told up to " << last_told;
        }
    }
    EXPECT_GT(killed_storing, 0) << "no run was killed in the middle of its stores: the loop tests nothing";
}

// While the user edits, a thread flushes the journal; every ending of the
// run finds its flush done and the thread joined, and editing that goes on
// after a save that failed has it again.
TEST_F(JournalFlush, TheFlushersThreadIsJoinedOnEveryEnding)
{
    enum { saved, abandoned, rescued, save_failed };
    const struct {
        const char* what;
        int ending;
    } cases[] = {
        {"a save", saved},
        {"a start abandoned", abandoned},
        {"a rescue", rescued},
        {"a save that failed, then more editing", save_failed},
    };
    slow_flush_us = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load_parameter_set(data.c_str());
        start_journal(data.c_str(), data_file_target());
        ASSERT_EQ(1, live_threads.load()) << "no flusher for the journal";
        begin_parameter_store();
        parameter_set.initial_data[3] = 7.5;
        end_parameter_store();
        if (c.ending == saved) {
            EXPECT_EQ(nullptr, try_save_parameter_set(data.c_str()));
        }
        if (c.ending == abandoned) abandon_journal();
        if (c.ending == rescued) {
            EXPECT_NE(nullptr, journal_with_values());
        }
        if (c.ending == save_failed) {
            journal_save_under_way(true);
            EXPECT_EQ(0, live_threads.load()) << "the save began with the flush under way";
            journal_save_under_way(false);
            EXPECT_EQ(1, live_threads.load()) << "the editing goes on with no flush beside";
            remove_journal(); // the save at the end
        }
        EXPECT_EQ(0, live_threads.load()) << "the thread outlived the ending";
        remove_journal();
        release_held_file();
    }
}

// A flush that fails beside the editing comes back: the next write, or the
// settle before a rescue names the journal, reports it, and the rescue goes
// elsewhere rather than to a journal whose values may not be on the device.
TEST_F(JournalFlush, AFlushThatFailedBesideIsReportedAndTheRescueGoesElsewhere)
{
    const struct {
        const char* what;
        bool store_again; // another value is stored after the failed flush
    } cases[] = {
        {"the rescue right after the store", false},
        {"a store after the failed flush, then the rescue", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load_parameter_set(data.c_str());
        start_journal(data.c_str(), data_file_target());
        ASSERT_NE(nullptr, journal_with_values()) << "a journal that works is the rescue";
        flushes_fail = true;
        begin_parameter_store();
        parameter_set.initial_data[3] = 7.5;
        end_parameter_store();
        if (c.store_again) {
            begin_parameter_store();
            parameter_set.initial_data[4] = 8.5;
            end_parameter_store();
        }
        EXPECT_EQ(nullptr, journal_with_values()) << "the journal named though its flush failed";
        flushes_fail = false;
        remove_journal();
        EXPECT_EQ(0, live_threads.load());
        release_held_file();
    }
}

} // namespace
