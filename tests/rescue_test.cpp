// The rescue as a crash handler makes it (a directory read beforehand, names
// opened with O_EXCL, the notice with async-signal-safe calls) and the guard
// that keeps a rescue from another thread off a value half stored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp.h"

#include "machine/cp866.h"
#include "data/data_file.h"
#include "data/file_notices.h"
#include "data/journal.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "support/file_check.h"
#include "machine/headless/headless.h"

namespace fs = std::filesystem;

struct Rescue : ::testing::Test {
    fs::path root;                            // $TMPDIR of the test
    void SetUp() override
    {
        root = make_temp_directory("rescue");
        ASSERT_FALSE(root.empty());
        setenv("TMPDIR", root.c_str(), 1);
        headless_reset();
        parameter_set = {};
    }
    void TearDown() override
    {
        unsetenv("TMPDIR");
        remove_temp_directory(root);
    }
    std::vector<fs::path> files(const fs::path& directory) const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(directory)) found.push_back(entry.path());
        return found;
    }
};

// The directory is the one of the preparation, whatever $TMPDIR says later;
// each rescue gets a new file of its own, readable by its owner only, named
// vormix1-XXXXXX.txt.
TEST_F(Rescue, PreparedDirectoryAndNewFilesOnly)
{
    prepare_rescue_directory();
    fs::path later = root / "later";
    fs::create_directory(later);
    setenv("TMPDIR", later.c_str(), 1);
    std::vector<std::string> names;
    for (const char* text : {"first\r\n", "second\r\n", "third\r\n"}) {
        char name[4096];
        ASSERT_EQ(write_prepared_rescue_file(text, static_cast<int>(std::strlen(text)), name, sizeof name), 0);
        EXPECT_EQ(fs::path(name).parent_path(), root);
        EXPECT_EQ(fs::path(name).filename().string().rfind("vormix1-", 0), 0u) << name;
        EXPECT_EQ(fs::path(name).extension(), ".txt") << "a double click opens it: " << name;
        EXPECT_EQ(read_file(name), text);
        struct stat status;
        ASSERT_EQ(stat(name, &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        names.push_back(name);
    }
    EXPECT_EQ(files(root).size(), 4u) << "three rescue files and the later directory";
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
    EXPECT_TRUE(files(later).empty());
}

// A name that exists is never written into: with one preparation every
// rescue tries the same names in the same order, so the second passes over
// the first's.
TEST_F(Rescue, AnExistingNameIsPassedOver)
{
    prepare_rescue_directory();
    char name[4096];
    ASSERT_EQ(write_prepared_rescue_file("a", 1, name, sizeof name), 0);
    std::string first = name;
    ASSERT_EQ(write_prepared_rescue_file("b", 1, name, sizeof name), 0);
    EXPECT_NE(first, name);
    EXPECT_EQ(read_file(first), "a") << "the first file is not written over";
    EXPECT_EQ(read_file(name), "b");
}

TEST_F(Rescue, ADirectoryNameTooLongFails)
{
    std::string deep(5000, 'd');
    setenv("TMPDIR", ("/tmp/" + deep).c_str(), 1);
    prepare_rescue_directory();
    char name[4096];
    EXPECT_EQ(write_prepared_rescue_file("x", 1, name, sizeof name), ENAMETOOLONG);
}

// The crash's notice: the texts of the ordinary one, control bytes of
// the file name shown as a backslash and three octal digits, the failure of
// the rescue named by its constant name.
TEST_F(Rescue, TheHandlersNotice)
{
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {{"plain.dat", "plain.dat"}, {"a\033[31m\tb\x7f.dat", "a\\033[31m\\011b\\177.dat"}};
    for (const Case& c : cases) {
        headless_reset();
        announce_unsaved_in_handler(c.name, "Segmentation fault", 0, "/tmp/vormix1-abcdef");
        std::string wanted = std::string(" Файл не записан: "_cp866) + c.shown + " (Segmentation fault)\n" +
                             " Значения сохранены в файле "_cp866 + "/tmp/vormix1-abcdef\n\a";
        EXPECT_EQ(headless_console(), wanted) << c.shown;
    }
    headless_reset();
    announce_unsaved_in_handler("x.dat", "Aborted", ENOSPC, "");
    EXPECT_EQ(headless_console(), std::string(" Файл не записан: "_cp866) + "x.dat (Aborted)\n" +
                                      " Значения не сохранены: "_cp866 + "ENOSPC\n\a");
}

TEST_F(Rescue, HandlersRescueWritesTheValuesWhereItSays)
{
    parameter_set.initial_data[3] = 2.5;
    parameter_set.print_parameters[0] = -7;
    prepare_rescue_directory();
    rescue_parameter_set_in_handler("values.dat", "Segmentation fault");
    std::vector<fs::path> rescued = files(root);
    ASSERT_EQ(rescued.size(), 1u);
    std::string text = read_file(rescued[0]);
    EXPECT_NE(text.find("0\r\n0\r\n0\r\n2.5\r\n0\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n-7\r\n"), std::string::npos);
    EXPECT_EQ(headless_console(), std::string(" Файл не записан: "_cp866) + "values.dat (Segmentation fault)\n" +
                                      " Значения сохранены в файле "_cp866 + rescued[0].string() + "\n\a");
}

// A freeze that comes while a value is being stored waits for the store to
// end, so the rescue never reads half of it. (The set stays frozen: no test
// after this one in the process may store.)
TEST(RescueGuard, AFreezeWaitsForTheStoreUnderWay)
{
    std::atomic<bool> stored{false}, freezing{false};
    begin_parameter_store();
    std::thread rescuer([&] {
        freezing = true;
        freeze_parameter_set(false);
        EXPECT_TRUE(stored.load()) << "the freeze ended before the store";
    });
    while (!freezing) std::this_thread::yield();
    usleep(50000);                            // the rescuer is inside the freeze by now
    parameter_set.initial_data[0] = 1.0;
    stored = true;
    end_parameter_store();
    rescuer.join();
}
