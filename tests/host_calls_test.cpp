// The host's promises where only the system's calls show them: a journal is
// taken only as this user's own regular file of one name, made for its owner
// alone; each journal write is written at once and flushed beside the editing,
// settled before a save or a rescue relies on it; the save's new file, its
// directory and a write in place reach the disk in the order the save relies
// on. This program's own pwrite, fsync, fdatasync, renameat... stand before
// the C library's and note each call while a case records.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/data_file.h"
#include "data/journal.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "support/file_check.h"
#include "host/journal_file.h"
#include "machine/headless/headless.h"
#include "support/temp.h"

namespace fs = std::filesystem;

// ---- The calls noted ---------------------------------------------------------------

namespace {

struct call {
    std::string what; // the call's name ("flush beside": an fdatasync of another thread)
    std::string file; // what its descriptor names then, or a rename's new name
    std::string from; // a rename's old name
};

std::mutex noting;        // the flusher's thread notes its calls too: calls and the holding below
std::atomic<bool> recording; // calls are noted
thread_local bool in_note; // this thread is noting: the vector's own allocations call nothing noted, but be sure
std::vector<call> calls;  // those noted, in order
const std::thread::id test_thread = std::this_thread::get_id(); // the one that calls the program
std::condition_variable flush_release; // a held flush beside may go on
bool flushes_held;        // a flush beside waits until the test lets it go
bool flush_gave_up;       // a held flush waited longer than any test would: the caller waited for it

// What fd names now (a file renamed since names it by its new name).
std::string name_of(int fd)
{
    char link[64], name[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, name, sizeof name - 1);
    return length < 0 ? std::string("?") : std::string(name, length);
}

void note(const char* what, const std::string& file, const std::string& from = "")
{
    if (!recording || in_note) return;
    in_note = true;
    {
        std::lock_guard<std::mutex> hold(noting);
        calls.push_back({what, file, from});
    }
    in_note = false;
}

void forget_calls()
{
    std::lock_guard<std::mutex> hold(noting);
    calls.clear();
}

// A flush beside, while they are held, waits for the test to let it go; one
// that waits a minute means the test's call never returned without it.
void wait_while_flushes_held()
{
    std::unique_lock<std::mutex> hold(noting);
    if (!flush_release.wait_for(hold, std::chrono::minutes(1), [] { return !flushes_held; })) flush_gave_up = true;
}

void hold_flushes(bool hold_them)
{
    std::lock_guard<std::mutex> hold(noting);
    flushes_held = hold_them;
}

void let_flushes_go()
{
    std::lock_guard<std::mutex> hold(noting);
    flushes_held = false;
    flush_release.notify_all();
}

// name as an absolute path: within directory unless it is one.
std::string whole_name(int directory, const char* name)
{
    if (name[0] == '/') return name;
    return (directory == AT_FDCWD ? fs::current_path().string() : name_of(directory)) + "/" + name;
}

template <typename F> F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {
ssize_t pwrite(int fd, const void* bytes, size_t length, off_t offset)
{
    note("write", name_of(fd));
    return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, bytes, length, offset);
}
ssize_t pwrite64(int fd, const void* bytes, size_t length, off64_t offset)
{
    note("write", name_of(fd));
    return real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(fd, bytes, length, offset);
}
ssize_t write(int fd, const void* bytes, size_t length)
{
    note("write", name_of(fd));
    return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, length);
}
int ftruncate(int fd, off_t length)
{
    note("cut", name_of(fd));
    return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}
int ftruncate64(int fd, off64_t length)
{
    note("cut", name_of(fd));
    return real<int (*)(int, off64_t)>("ftruncate64")(fd, length);
}
int fsync(int fd)
{
    note("fsync", name_of(fd));
    return real<int (*)(int)>("fsync")(fd);
}
int fdatasync(int fd)
{
    bool beside = std::this_thread::get_id() != test_thread;
    note(beside ? "flush beside" : "fdatasync", name_of(fd));
    if (beside) wait_while_flushes_held();
    return real<int (*)(int)>("fdatasync")(fd);
}
int renameat(int from_directory, const char* from, int to_directory, const char* to)
{
    int done = real<int (*)(int, const char*, int, const char*)>("renameat")(from_directory, from, to_directory, to);
    if (done == 0) note("rename", whole_name(to_directory, to), whole_name(from_directory, from));
    return done;
}
}

namespace {

constexpr uid_t nobody = 65534; // the unprivileged user and group of Debian

// Whether a call of what on file comes after the call at index from; its index or -1.
int find_call(const std::string& what, const std::string& file, int from = -1)
{
    std::lock_guard<std::mutex> hold(noting);
    for (int k = from + 1; k < static_cast<int>(calls.size()); k++)
        if (calls[k].what == what && calls[k].file == file) return k;
    return -1;
}

int last_call(const std::string& what, const std::string& file)
{
    std::lock_guard<std::mutex> hold(noting);
    for (int k = static_cast<int>(calls.size()) - 1; k >= 0; k--)
        if (calls[k].what == what && calls[k].file == file) return k;
    return -1;
}

// The earlier of two calls' indexes, -1 for none.
int earliest(int a, int b)
{
    return a < 0 ? b : b < 0 ? a : std::min(a, b);
}

std::string listed()
{
    std::lock_guard<std::mutex> hold(noting);
    std::string text;
    for (const call& c : calls) text += c.what + " " + c.file + (c.from.empty() ? "" : " from " + c.from) + "\n";
    return text;
}

class HostCalls : public ::testing::Test {
protected:
    fs::path root; // everything of one test, links resolved

    void SetUp() override
    {
        root = make_temp_directory("host-calls");
        ASSERT_FALSE(root.empty());
        root = fs::canonical(root);
        forget_calls();
    }
    void TearDown() override
    {
        recording = false;
        let_flushes_go();
        close_journal(journal_own);
        close_journal(journal_left);
        remove_temp_directory(root);
    }
};

// ---- The journal's file ------------------------------------------------------------

// Made for its owner alone whatever the umask: another user on the machine
// must not read the values typed.
TEST_F(HostCalls, AJournalIsMadeReadableByItsOwnerOnly)
{
    mode_t mask = umask(0);
    std::string name = (root / "a.dat.vormix1-journal.txt").string();
    int error = open_journal(journal_own, name.c_str(), true);
    umask(mask);
    ASSERT_EQ(0, error);
    struct stat made;
    ASSERT_EQ(0, lstat(name.c_str(), &made));
    EXPECT_EQ(0600u, made.st_mode & 07777);
    EXPECT_EQ(geteuid(), made.st_uid);
}

// What stands at a journal's name is taken only when it is a regular file of
// this user with that one name: a file of another user (planted in a shared
// folder), a link to this user's own file, a second name of it (a hard link
// planted where fs.protected_hardlinks is off), a pipe. Whether the name was
// asked for as a found journal or this run's own, nothing is written through
// it and what it leads to keeps its bytes.
TEST_F(HostCalls, OnlyThisUsersOwnFileOfOneNameIsTakenAsAJournal)
{
    const std::string victim_text = "this user's own notes\n";
    const struct {
        const char* what;
        bool needs_root;
        int planted; // 0 another user's file, 1 a link, 2 a second name, 3 a pipe
    } cases[] = {
        {"another user's file", true, 0},
        {"a symbolic link to this user's file", false, 1},
        {"a second name of this user's file", false, 2},
        {"a pipe", false, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && geteuid() != 0) continue;
        fs::path folder = root / std::to_string(n++);
        fs::create_directory(folder);
        fs::path victim = folder / "notes.txt";
        std::string name = (folder / "a.dat.vormix1-journal.txt").string();
        write_file(victim, victim_text);
        if (c.planted == 0) {
            write_file(name, victim_text);
            ASSERT_EQ(0, chown(name.c_str(), nobody, nobody));
            ASSERT_EQ(0, chmod(name.c_str(), 0666));
        }
        if (c.planted == 1) fs::create_symlink(victim, name);
        if (c.planted == 2) fs::create_hard_link(victim, name);
        if (c.planted == 3) {
            ASSERT_EQ(0, mkfifo(name.c_str(), 0600));
        }
        for (journal_slot slot : {journal_left, journal_own}) {
            EXPECT_NE(0, open_journal(slot, name.c_str(), slot == journal_own));
            EXPECT_EQ(EBADF, write_journal(slot, 0, "0000", 4)) << "nothing is open to write";
        }
        EXPECT_EQ(victim_text, read_file(victim));
        if (c.planted == 0) {
            EXPECT_EQ(victim_text, read_file(name));
        }
    }
}

// Each write of a stored value is in the system's hands (its pwrite) before
// the call returns, and reaches the device by a flush of another thread
// after its bytes: the call returns while that flush is held, so a slow disk
// never holds up the editor. The cut of the journal to its length and a
// settle are flushed by the caller before they return; the close waits for
// the flush beside. A journal made anew has its folder flushed too, so that
// its name survives.
TEST_F(HostCalls, EachJournalWriteIsWrittenAtOnceAndFlushedBeside)
{
    enum { write_it, cut_it, settle_it };
    const struct {
        const char* what;
        int call;
        long offset;
        long length;
    } cases[] = {
        {"the room taken", write_it, 0, journal_lines_size},
        {"the cut to its length", cut_it, 0, journal_lines_size},
        {"one line", write_it, 128, 64},
        {"a run of lines", write_it, 640, 320},
        {"a line settled", settle_it, 128, 64},
    };
    std::string bytes(journal_lines_size, 'x');
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = (root / (std::to_string(n++) + ".dat.vormix1-journal.txt")).string();
        forget_calls();
        recording = true;
        ASSERT_EQ(0, open_journal(journal_own, name.c_str(), true));
        EXPECT_NE(-1, find_call("fsync", root.string())) << listed();
        hold_flushes(c.call == write_it); // a settle waits for the flush beside
        int error = c.call == cut_it ? cut_journal(journal_own, c.length)
                                     : write_journal(journal_own, c.offset, bytes.data(), c.length);
        if (c.call == settle_it && error == 0) error = settle_journal(journal_own);
        int changed = last_call(c.call == cut_it ? "cut" : "write", name);
        int flushed_by_caller = find_call("fdatasync", name, changed);
        int flushed_before_return = earliest(flushed_by_caller, find_call("flush beside", name, changed));
        let_flushes_go();
        close_journal(journal_own);
        recording = false;
        ASSERT_EQ(0, error);
        ASSERT_NE(-1, changed) << listed();
        if (c.call == write_it) {
            EXPECT_EQ(-1, flushed_by_caller) << "the write waited for the device:\n" << listed();
            EXPECT_NE(-1, find_call("flush beside", name, changed)) << "never flushed after its bytes:\n" << listed();
        } else {
            EXPECT_NE(-1, flushed_before_return) << "not on the device when the call returned:\n" << listed();
        }
    }
    EXPECT_FALSE(flush_gave_up) << "a write waited for the flush beside";
}

// The editor stores a value through the journal: its lines written before
// journal_store returns and the editor takes the next key, their flush held
// meanwhile. A save about to write the file over, and a rescue about to name
// the journal, have them on the device first.
TEST_F(HostCalls, AStoredValueIsWrittenAtOnceAndSettledBeforeASaveOrARescue)
{
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    std::string data = (root / "data.dat").string();
    std::string text;
    for (int k = 0; k < 167; k++) text += std::to_string(k + 1) + "\r\n";
    write_file(data, text);
    headless_reset();
    load_parameter_set(data.c_str());
    start_journal(data.c_str(), data_file_target());
    std::string journal = data + ".vormix1-journal.txt";
    ASSERT_TRUE(fs::exists(journal));
    enum { store, save_under_way, rescue };
    const struct {
        const char* what;
        int call;
        double value;
    } cases[] = {
        {"a store", store, 2.5},
        {"another store", store, -7000.0},
        {"the save under way", save_under_way, 3.25},
        {"the rescue", rescue, 11.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        parameter_set.initial_data[1] = c.value;
        forget_calls();
        hold_flushes(c.call == store); // a settle waits for the flush beside
        recording = true;
        if (c.call == store) journal_store();
        if (c.call == save_under_way) journal_save_under_way(true);
        const char* named = c.call == rescue ? journal_with_values() : nullptr;
        recording = false;
        int written = last_call("write", journal);
        int flushed_by_caller = find_call("fdatasync", journal, written);
        int flushed_before_return = earliest(flushed_by_caller, find_call("flush beside", journal, written));
        let_flushes_go();
        if (c.call == save_under_way) journal_save_under_way(false);
        ASSERT_NE(-1, written) << listed();
        if (c.call == store) {
            EXPECT_EQ(-1, flushed_by_caller) << "the editor waited for the device:\n" << listed();
        } else {
            EXPECT_NE(-1, flushed_before_return) << "not on the device before the file is relied on:\n" << listed();
        }
        if (c.call == rescue) {
            EXPECT_STREQ(journal.c_str(), named);
        }
    }
    remove_journal();
    EXPECT_FALSE(flush_gave_up) << "a store waited for the flush beside";
    unsetenv("XDG_STATE_HOME");
    unsetenv("TMPDIR");
}

// ---- The save -----------------------------------------------------------------------

// The new file is on the disk before it takes the data file's name, and the
// folder after it did, so that a power cut leaves the old file or the new
// one, never a name without its bytes; a file written in place (it has a
// second name) is flushed after its last byte and its cut.
TEST_F(HostCalls, TheSavesFilesAndFolderReachTheDiskInOrder)
{
    const struct {
        const char* what;
        bool second_name; // written in place
    } cases[] = {
        {"replaced by a new file", false},
        {"written in place", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path folder = root / std::to_string(n++);
        fs::create_directory(folder);
        std::string data = (folder / "data.dat").string();
        std::string text;
        for (int k = 0; k < 167; k++) text += std::to_string(k + 1) + "\r\n";
        write_file(data, text);
        if (c.second_name) fs::create_hard_link(data, folder / "other.dat");
        headless_reset();
        load_parameter_set(data.c_str());
        parameter_set.initial_data[0] = 2.5;
        forget_calls();
        recording = true;
        int status = save_parameter_set(data.c_str());
        recording = false;
        ASSERT_EQ(0, status) << headless_console();
        ASSERT_EQ(std::string("2.5\r\n"), read_file(data).substr(0, 5));
        if (c.second_name) {
            int written = last_call("write", data), cut = last_call("cut", data);
            ASSERT_NE(-1, written) << listed();
            ASSERT_NE(-1, cut) << listed();
            EXPECT_NE(-1, find_call("fsync", data, std::max(written, cut))) << "not flushed after its last change:\n"
                                                                          << listed();
            continue;
        }
        int renamed = find_call("rename", data);
        ASSERT_NE(-1, renamed) << listed();
        const std::string made = calls[renamed].from; // the new file's name until then
        int written = -1;
        for (int k = 0; k < renamed; k++)
            if (calls[k].what == "write" && calls[k].file == made) written = k;
        ASSERT_NE(-1, written) << listed();
        int flushed = find_call("fsync", made, written);
        EXPECT_TRUE(flushed != -1 && flushed < renamed) << "the new file not on disk before its rename:\n" << listed();
        EXPECT_NE(-1, find_call("fsync", folder.string(), renamed)) << "the folder not flushed after the rename:\n"
                                                                     << listed();
    }
}

} // namespace
