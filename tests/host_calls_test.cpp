// The host's promises where only the system's calls show them: a journal is
// taken only as this user's own regular file of one name, made for its owner
// alone; each journal write, the save's new file, its directory and a write
// in place reach the disk in the order the save relies on. This program's own
// pwrite, fsync, fdatasync, renameat... stand before the C library's and
// note each call while a case records.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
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
    std::string what; // the call's name
    std::string file; // what its descriptor names then, or a rename's new name
    std::string from; // a rename's old name
};

bool recording;           // calls are noted
std::vector<call> calls;  // those noted, in order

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
    if (!recording) return;
    recording = false; // the vector's own allocations call nothing noted, but be sure
    calls.push_back({what, file, from});
    recording = true;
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
    note("fdatasync", name_of(fd));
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
    for (int k = from + 1; k < static_cast<int>(calls.size()); k++)
        if (calls[k].what == what && calls[k].file == file) return k;
    return -1;
}

int last_call(const std::string& what, const std::string& file)
{
    for (int k = static_cast<int>(calls.size()) - 1; k >= 0; k--)
        if (calls[k].what == what && calls[k].file == file) return k;
    return -1;
}

std::string listed()
{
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
        calls.clear();
    }
    void TearDown() override
    {
        recording = false;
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

// Each write of a stored value, and the cut of the journal to its length, is
// on the device (fdatasync of that journal) after its bytes and before the
// call returns: the editor goes on only once a crash can no longer lose it.
// A journal made anew has its folder flushed too, so that its name survives.
TEST_F(HostCalls, EachJournalWriteIsOnTheDeviceBeforeItReturns)
{
    std::string name = (root / "a.dat.vormix1-journal.txt").string();
    recording = true;
    ASSERT_EQ(0, open_journal(journal_own, name.c_str(), true));
    recording = false;
    EXPECT_NE(-1, find_call("fsync", root.string())) << listed();
    const struct {
        const char* what;
        bool cut;
        long offset;
        long length;
    } cases[] = {
        {"the room taken", false, 0, 10688},
        {"the cut to its length", true, 0, 10688},
        {"one line", false, 128, 64},
        {"a run of lines", false, 640, 320},
    };
    std::string bytes(10688, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        recording = true;
        int error = c.cut ? cut_journal(journal_own, c.length) : write_journal(journal_own, c.offset, bytes.data(), c.length);
        recording = false;
        ASSERT_EQ(0, error);
        int changed = last_call(c.cut ? "cut" : "write", name);
        ASSERT_NE(-1, changed) << listed();
        int flushed = find_call("fdatasync", name, changed);
        EXPECT_NE(-1, flushed) << "no flush after the last change:\n" << listed();
    }
}

// The editor stores a value through the journal: the lines written, then
// flushed, all before journal_store returns and the editor takes the next key.
TEST_F(HostCalls, AStoredValueIsOnTheDeviceBeforeTheEditorGoesOn)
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
    for (double value : {2.5, -7000.0}) {
        SCOPED_TRACE(value);
        parameter_set.initial_data[1] = value;
        calls.clear();
        recording = true;
        journal_store();
        recording = false;
        int written = last_call("write", journal);
        ASSERT_NE(-1, written) << listed();
        EXPECT_NE(-1, find_call("fdatasync", journal, written)) << "not flushed before the editor goes on:\n" << listed();
    }
    remove_journal();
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
        calls.clear();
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
