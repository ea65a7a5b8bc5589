// A save killed at each of its steps in turn: strace attaches to a child about
// to save and sends it SIGKILL on entering its n-th system call, for every n,
// so every write, fsync, rename and close is cut before and after. The data
// file must always be the complete old or the complete new content.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/data_file.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "host/save_faults.h"
#include "machine/headless/headless.h"
#include "support/file_check.h"
#include "support/process.h"
#include "support/temp.h"

namespace fs = std::filesystem;

namespace {

constexpr int child_timed_out = 70; // the go signal never came

// A set unlike the zeros, with long numbers: its file is over 4 KiB.
parameter_values new_values()
{
    parameter_values set = {};
    for (int i = 0; i < 60; i++) set.initial_data[i] = -std::ldexp(1.0 + i / 61.0, -1000 + 7 * i) / 3;
    for (int i = 0; i < 60; i++) set.boundary_conditions[i] = std::ldexp(1.0 / 3, -400 - 5 * i);
    for (int i = 0; i < 30; i++) set.print_parameters[i] = static_cast<int16_t>(-32000 + 3 * i);
    for (int i = 0; i < 17; i++) set.calculation_conditions[i] = std::ldexp(-1.0 / 7, -400 - 9 * i);
    return set;
}

// The bytes the editor writes for a set, by the editor's own save.
std::string saved_text(const parameter_values& set, const fs::path& scratch)
{
    fs::path name = scratch / "expected.dat";
    fs::remove(name);
    parameter_set = set;
    headless_reset();
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    return read_file(name);
}

// How one save in a child ended, and what it left.
struct outcome {
    bool killed;                   // SIGKILL ended it
    int status;                    // its exit status when not killed
    std::string content;           // of the file the data file name leads to
    bool has_backup;               // a .bak beside that file
    std::string backup;            // its content
    std::vector<std::string> left; // the names in that file's directory
};

// Runs strace on pid with the options; its standard error into err_fd.
pid_t start_strace(pid_t pid, const std::vector<std::string>& options, int err_fd)
{
    std::vector<std::string> words = {"strace", "-p", std::to_string(pid)};
    words.insert(words.end(), options.begin(), options.end());
    return spawn(words, {.err = err_fd});
}

// One scenario: the files before the save and the name the editor is given.
struct scenario {
    const char* what;
    std::function<void(const fs::path& dir, const std::string& old)> make_files;
    const char* data_name;  // the name on the command line, within dir
    const char* target;     // the file it leads to, within dir
    bool backup;            // the load finds the file incomplete: a .bak is due
    bool unreadable;        // the load's read fails: the whole file is kept as .bak
};

class SaveKill : public ::testing::Test {
protected:
    fs::path root;
    std::atomic<int>* go = nullptr; // shared with the child: 0 loading, 1 loaded, 2 to save
    std::string strace_said;        // what strace printed on its last run
    fs::path mounted;               // a tmpfs this test mounted, if any

    void SetUp() override
    {
        root = make_temp_directory("kill");
        ASSERT_FALSE(root.empty());
        fs::create_directory(root / "rescue");
        setenv("TMPDIR", (root / "rescue").c_str(), 1);
        void* shared = mmap(nullptr, sizeof *go, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(MAP_FAILED, shared);
        go = new (shared) std::atomic<int>(0);
        headless_reset();
    }

    void TearDown() override
    {
        munmap(go, sizeof *go);
        unsetenv("TMPDIR");
        if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
        remove_temp_directory(root);
    }

    // The child: loads the data file, takes the new values, says so, waits
    // without a system call until strace is on it, saves, and ends with the
    // result. Only the save's calls are traced.
    pid_t start_child(const fs::path& data_name, const parameter_values& set, bool unreadable)
    {
        go->store(0);
        pid_t child = fork();
        if (child != 0) return child;
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        headless_reset();
        if (unreadable) save_faults.read = {0, 1, EIO};
        load_parameter_set(data_name.c_str());
        parameter_set = set;
        go->store(1);
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (go->load() != 2)
            if (std::chrono::steady_clock::now() > give_up) _exit(child_timed_out);
        _exit(save_parameter_set(data_name.c_str()) & 0xFF);
    }

    // One save of the scenario in dir under strace with options; false when
    // strace could not attach (the reason in strace_said).
    bool run_once(const scenario& s, const fs::path& dir, const std::string& old,
                  const std::vector<std::string>& options, outcome* result)
    {
        fs::remove_all(dir); // what an earlier scenario left there would change the save's calls
        fs::create_directories(dir);
        s.make_files(dir, old);
        pid_t child = start_child(dir / s.data_name, new_values(), s.unreadable);
        for (int waited = 0; go->load() == 0 && waited < 2000; waited++) usleep(10000);
        int err[2];
        if (pipe(err) != 0) return false;
        pid_t strace = start_strace(child, options, err[1]);
        close(err[1]);
        strace_said.clear();
        bool attached = read_bounded(err[0], &strace_said, 10000, "attached");
        if (attached) go->store(2);
        else kill(child, SIGKILL);
        int status = wait_bounded(child, 20000);
        wait_bounded(strace, 10000);
        close(err[0]);
        if (!attached) return false;
        fs::path target = dir / s.target;
        result->killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        result->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result->content = read_file(target);
        fs::path backup = target.string() + ".bak";
        result->has_backup = fs::exists(backup);
        result->backup = result->has_backup ? read_file(backup) : "";
        result->left.clear();
        for (const auto& entry : fs::directory_iterator(target.parent_path()))
            result->left.push_back(entry.path().filename());
        std::sort(result->left.begin(), result->left.end());
        return true;
    }

    // The system calls of one whole save, in order, as strace names them.
    bool record_calls(const scenario& s, const std::string& old, std::vector<std::string>* calls)
    {
        fs::path log = root / "calls.log";
        outcome ignored;
        if (!run_once(s, root / "record", old, {"-o", log.string()}, &ignored)) return false;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            size_t paren = line.find('(');
            if (paren == std::string::npos || line[0] == '+' || line[0] == '-' || line[0] == '<') continue;
            // Calls that change nothing on disk and come as the allocator (the
            // sanitizers' above all) or the C library's temporary names happen
            // to need them, so that their count differs from run to run: no
            // kill point.
            static const std::set<std::string> no_kill_point = {"getrandom", "mmap", "munmap", "mremap",
                                                                "mprotect", "madvise", "brk"};
            if (no_kill_point.count(line.substr(0, paren)) > 0) continue;
            calls->push_back(line.substr(0, paren));
        }
        return !calls->empty();
    }

    // Kills a save of the scenario on entering each of the calls in turn;
    // what each left, in the order of the calls.
    std::vector<outcome> kill_at_each_call(const scenario& s, const std::string& old,
                                           const std::vector<std::string>& calls)
    {
        std::vector<outcome> outcomes;
        std::map<std::string, int> seen; // calls of each name so far
        for (size_t n = 0; n < calls.size(); n++) {
            SCOPED_TRACE("killed on entering call " + std::to_string(n + 1) + ", " + calls[n]);
            std::string inject = calls[n] + ":signal=SIGKILL:when=" + std::to_string(++seen[calls[n]]);
            outcome o{};
            if (!run_once(s, root / std::to_string(n), old, {"-o", "/dev/null", "-e", "inject=" + inject}, &o)) {
                ADD_FAILURE() << "strace did not attach: " << strace_said;
                break;
            }
            EXPECT_TRUE(o.killed) << "the child was not killed; status " << o.status;
            outcomes.push_back(o);
        }
        return outcomes;
    }
};

// Whether every name left beside the target is the target, its .bak, or a
// new file that a killed save could not remove (NAME.vormix1-tmp-XXXXXX).
testing::AssertionResult only_expected_names(const outcome& o, const std::string& target, bool backup)
{
    const std::string mark = ".vormix1-tmp-";
    for (const std::string& name : o.left) {
        bool temporary = name.size() == target.size() + mark.size() + 6 && name.compare(0, target.size() + mark.size(), target + mark) == 0;
        bool backup_temporary = name.size() == target.size() + 4 + mark.size() + 6 &&
                                name.compare(0, target.size() + 4 + mark.size(), target + ".bak" + mark) == 0;
        if (name == target || (backup && (name == target + ".bak" || backup_temporary)) || temporary) continue;
        return testing::AssertionFailure() << "the save left " << name;
    }
    return testing::AssertionSuccess();
}

long free_pages(const fs::path& disk, long page)
{
    struct statvfs status;
    if (statvfs(disk.c_str(), &status) != 0) return -1;
    return static_cast<long>(status.f_bavail * status.f_frsize / page);
}

// Fills the file system of disk with a filler file, then shortens the filler
// until exactly pages pages are free.
void fill_leaving(const fs::path& disk, long page, long pages)
{
    fs::path filler = disk / "filler";
    {
        std::ofstream out(filler, std::ios::binary);
        std::string block(page, 'x');
        while (out.write(block.data(), page) && out.flush()) {
        }
    }
    auto size = fs::file_size(filler) / page * page;
    fs::resize_file(filler, size);
    for (long now = free_pages(disk, page); now < pages && size >= static_cast<decltype(size)>(page); now = free_pages(disk, page)) {
        size -= page;
        fs::resize_file(filler, size);
    }
}

bool strace_missing()
{
    return std::system("strace -V >/dev/null 2>&1") != 0;
}

const scenario scenarios[] = {
    {"a file replaced by a new one",
     [](const fs::path& dir, const std::string& old) { write_file(dir / "data.dat", old); },
     "data.dat", "data.dat", false, false},
    {"an incomplete file, kept as .bak first",
     [](const fs::path& dir, const std::string&) { write_file(dir / "data.dat", "1.5\r\n-2\r\n"); },
     "data.dat", "data.dat", true, false},
    {"a file the load could not read, kept whole as .bak first",
     [](const fs::path& dir, const std::string& old) { write_file(dir / "data.dat", old); },
     "data.dat", "data.dat", true, true},
    {"a symbolic link into another directory",
     [](const fs::path& dir, const std::string& old) {
         fs::create_directories(dir / "work");
         fs::create_directories(dir / "real");
         write_file(dir / "real" / "data.dat", old);
         fs::create_symlink("../real/data.dat", dir / "work" / "link.dat");
     },
     "work/link.dat", "real/data.dat", false, false},
};

TEST_F(SaveKill, DataFileIsAlwaysTheOldOrTheNewContent)
{
    if (strace_missing()) GTEST_SKIP() << "strace is not installed; it sends the kills";
    parameter_values old_set = new_values();
    for (double& v : old_set.initial_data) v = -v;
    std::string old = saved_text(old_set, root);
    std::string fresh = saved_text(new_values(), root);
    ASSERT_NE(old, fresh);
    for (const scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        std::string old_content = s.backup && !s.unreadable ? std::string("1.5\r\n-2\r\n") : old;
        std::vector<std::string> calls;
        if (!record_calls(s, old, &calls)) GTEST_SKIP() << "strace cannot trace a child here: " << strace_said;
        std::vector<outcome> outcomes = kill_at_each_call(s, old, calls);
        ASSERT_EQ(calls.size(), outcomes.size());
        // Old up to the rename, new from there on, and nothing else ever.
        size_t first_new = outcomes.size();
        for (size_t n = 0; n < outcomes.size(); n++) {
            SCOPED_TRACE("killed on entering call " + std::to_string(n + 1));
            const outcome& o = outcomes[n];
            bool is_old = o.content == old_content, is_new = o.content == fresh;
            EXPECT_TRUE(is_old || is_new) << "the file holds " << o.content.size() << " other bytes";
            if (is_new && first_new == outcomes.size()) first_new = n;
            if (n > first_new) {
                EXPECT_TRUE(is_new) << "the old content came back";
            }
            if (s.backup) {
                EXPECT_TRUE(!o.has_backup || o.backup == old_content) << "a .bak of other content";
                EXPECT_TRUE(o.has_backup || !is_new) << "the new content came before the .bak";
            }
            std::string target = fs::path(s.target).filename();
            EXPECT_TRUE(only_expected_names(o, target, s.backup));
        }
        EXPECT_LT(0u, first_new) << "killed at its first call, the save already changed the file";
        EXPECT_GT(outcomes.size(), first_new) << "killed at its last call, the save had not replaced the file";
        if (std::string(s.data_name) != s.target) {
            EXPECT_TRUE(fs::is_symlink(root / std::to_string(outcomes.size() - 1) / s.data_name)) << "the link was replaced";
        }
    }
}

// A save killed at any of its calls may leave its new file beside the data
// file; the next save on the file removes it, and leaves the file and its
// .bak only.
TEST_F(SaveKill, NextSaveRemovesWhatAKilledSaveLeft)
{
    if (strace_missing()) GTEST_SKIP() << "strace is not installed; it sends the kills";
    std::string old = saved_text(parameter_values{}, root);
    for (const scenario& s : {scenarios[0], scenarios[1]}) {
        SCOPED_TRACE(s.what);
        std::vector<std::string> calls;
        if (!record_calls(s, old, &calls)) GTEST_SKIP() << "strace cannot trace a child here: " << strace_said;
        std::vector<outcome> outcomes = kill_at_each_call(s, old, calls);
        ASSERT_EQ(calls.size(), outcomes.size());
        bool any_left = false;
        for (size_t n = 0; n < outcomes.size(); n++) {
            SCOPED_TRACE("killed on entering call " + std::to_string(n + 1) + ", " + calls[n]);
            any_left |= outcomes[n].left.size() > (outcomes[n].has_backup ? 2u : 1u);
            fs::path name = root / std::to_string(n) / s.data_name;
            headless_reset();
            load_parameter_set(name.c_str());
            parameter_set = new_values();
            EXPECT_EQ(0, save_parameter_set(name.c_str()));
            for (const auto& entry : fs::directory_iterator(name.parent_path())) {
                std::string leaf = entry.path().filename();
                EXPECT_TRUE(leaf == "data.dat" || leaf == "data.dat.bak") << "left: " << leaf;
            }
        }
        EXPECT_TRUE(any_left) << "no kill left a new file behind: nothing was tried";
    }
}

// A file with a second name cannot be replaced by a new one: it is written
// over in place. A kill then leaves the old content, or the new text followed
// by nothing but the blanks that pad it to the old length until the
// truncation, which loads as the same values.
TEST_F(SaveKill, FileWrittenInPlaceHoldsTheOldOrTheNewValues)
{
    if (strace_missing()) GTEST_SKIP() << "strace is not installed; it sends the kills";
    parameter_values old_set = new_values();
    for (double& v : old_set.boundary_conditions) v = -v; // a longer text: a sign more on each
    std::string old = saved_text(old_set, root);
    std::string fresh = saved_text(new_values(), root);
    ASSERT_GT(old.size(), fresh.size());
    const scenario linked = {
        "a file with a second name",
        [](const fs::path& dir, const std::string& old) {
            write_file(dir / "data.dat", old);
            fs::create_hard_link(dir / "data.dat", dir / "other.dat");
        },
        "data.dat", "data.dat", false, false};
    std::vector<std::string> calls;
    if (!record_calls(linked, old, &calls)) GTEST_SKIP() << "strace cannot trace a child here: " << strace_said;
    std::vector<outcome> outcomes = kill_at_each_call(linked, old, calls);
    ASSERT_EQ(calls.size(), outcomes.size());
    bool became_new = false;
    for (size_t n = 0; n < outcomes.size(); n++) {
        SCOPED_TRACE("killed on entering call " + std::to_string(n + 1) + ", " + calls[n]);
        const std::string& content = outcomes[n].content;
        bool is_old = content == old;
        bool is_new = content.compare(0, fresh.size(), fresh) == 0 &&
                      content.find_first_not_of(' ', fresh.size()) == std::string::npos;
        EXPECT_TRUE(is_old || is_new) << "the file holds " << content.size() << " other bytes";
        if (became_new) {
            EXPECT_TRUE(is_new) << "the old content came back";
        }
        became_new = became_new || is_new;
        EXPECT_EQ(content, read_file(root / std::to_string(n) / "other.dat")) << "the second name lost its file";
    }
    EXPECT_TRUE(became_new) << "no kill point came after the new text was written";
}

// A nearly full disk: a small tmpfs of this test's own mount namespace with
// just room for the new file beside the old one; a page too little, which
// still leaves room to write the longer text over the old file in place; or
// too little for that as well.
TEST_F(SaveKill, NearlyFullDiskKeepsTheOldContentOrTakesTheNew)
{
    if (strace_missing()) GTEST_SKIP() << "strace is not installed; it sends the kills";
    std::string old = saved_text(parameter_values{}, root);
    std::string fresh = saved_text(new_values(), root);
    fs::path disk = root / "disk";
    fs::create_directory(disk);
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs of this test's own: " << std::strerror(errno);
    mounted = disk;
    long page = sysconf(_SC_PAGESIZE);
    long pages_needed = (static_cast<long>(fresh.size()) + page - 1) / page;
    long old_pages = (static_cast<long>(old.size()) + page - 1) / page;
    ASSERT_GT(pages_needed, old_pages) << "the new text must need more room than the old";
    const struct {
        const char* what;
        long free_pages; // left free beside the old file
        bool fits;       // the new text fits, beside the old file or over it
    } cases[] = {
        {"room for the new file", pages_needed, true},
        {"a page too little beside, room in place", pages_needed - 1, true},
        {"too little in place", pages_needed - old_pages - 1, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = (disk / ("case" + std::to_string(n++)) / "data.dat").string();
        // The old file, then the disk filled, then as many pages freed as the case leaves.
        scenario s = {c.what,
                      [&, name, free_pages = c.free_pages](const fs::path&, const std::string& content) {
                          fs::path directory = fs::path(name).parent_path();
                          fs::remove_all(directory);
                          fs::remove(disk / "filler");
                          fs::create_directory(directory);
                          write_file(name, content);
                          fill_leaving(disk, page, free_pages);
                      },
                      name.c_str(), name.c_str(), false, false};
        s.make_files(root, old);
        ASSERT_EQ(c.free_pages, free_pages(disk, page)) << "the disk is not as full as planned";
        std::vector<std::string> calls;
        if (!record_calls(s, old, &calls)) GTEST_SKIP() << "strace cannot trace a child here: " << strace_said;
        std::vector<outcome> outcomes = kill_at_each_call(s, old, calls);
        ASSERT_EQ(calls.size(), outcomes.size());
        bool became_new = false;
        for (size_t k = 0; k < outcomes.size(); k++) {
            SCOPED_TRACE("killed on entering call " + std::to_string(k + 1));
            const outcome& o = outcomes[k];
            EXPECT_TRUE(o.content == old || o.content == fresh) << "the file holds " << o.content.size() << " other bytes";
            became_new |= o.content == fresh;
            EXPECT_TRUE(only_expected_names(o, "data.dat", false));
        }
        EXPECT_EQ(c.fits, became_new);
        // Without a kill: saved, or not saved and the values rescued.
        outcome whole;
        ASSERT_TRUE(run_once(s, root / "whole", old, {"-o", "/dev/null"}, &whole)) << strace_said;
        EXPECT_EQ(c.fits ? 0 : 255, whole.status);
        EXPECT_EQ(c.fits ? fresh : old, whole.content);
    }
}

} // namespace
