// The save on Windows' file system (under Wine): new files and replaced ones
// byte for byte as on Linux, names with Cyrillic, spaces and past MAX_PATH,
// attributes kept, the read-only attribute refusing the save, the .bak as a
// hard link, the write in place, the lock, the rescue file in %TEMP%.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <thread>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_file.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "host/file.h"
#include "host/windows/file_decisions.h"
#include "host/save_faults.h"
#include "host/windows/wide.h"
#include "machine/cp866.h"
#include "machine/headless/headless.h"
#include "support/wide_text.h"

using namespace std::string_literals;

namespace {

// The \\?\ form for every name, as long ones need it.
std::wstring long_form(const std::string& name)
{
    return L"\\\\?\\" + wide(name);
}

std::string read_bytes(const std::string& name)
{
    HANDLE file = CreateFileW(long_form(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

void write_bytes(const std::string& name, const std::string& bytes)
{
    HANDLE file = CreateFileW(long_form(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << name;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(bytes.size(), written);
}

DWORD attributes(const std::string& name)
{
    return GetFileAttributesW(long_form(name).c_str());
}

// The file's number within its volume, which a rename over it changes.
unsigned long long file_index(const std::string& name)
{
    HANDLE file = CreateFileW(long_form(name).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (file != INVALID_HANDLE_VALUE) GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
}

std::vector<std::string> names_in(const std::string& directory)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((long_form(directory) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(utf8(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string steel_example()
{
    std::ifstream in(VORMIX1_TEST_DATA "/../../examples/steel.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The system's own words for a Win32 error, as error_text should give them.
std::string system_words(DWORD code)
{
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                             nullptr, code, 0, text, 512, nullptr);
    while (n > 0 && (text[n - 1] == L' ' || text[n - 1] == L'.' || text[n - 1] < L' ')) n--;
    return utf8(std::wstring(text, n));
}

std::string cp866(const std::string& text)
{
    std::string bytes;
    for (std::size_t at = 0; at < text.size();) {
        long c = utf8_next(text.data(), text.size(), &at);
        int b = c <= 0 ? -1 : cp866_from_unicode(static_cast<char32_t>(c));
        bytes += static_cast<char>(b < 0 ? '?' : b);
    }
    return bytes;
}

class HostFileTest : public ::testing::Test {
protected:
    std::string directory; // a directory of this test's own in %TEMP%, ending in a backslash

    void SetUp() override
    {
        static int count;
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        directory = utf8(temp) + "vormix1-host-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count) + "\\";
        ASSERT_TRUE(CreateDirectoryW(long_form(directory).c_str(), nullptr));
        headless_reset();
        save_faults = {};
        parameter_set = {};
    }

    void TearDown() override
    {
        release_held_file();
        for (const std::string& name : names_in(directory)) {
            SetFileAttributesW(long_form(directory + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(long_form(directory + name).c_str());
        }
        RemoveDirectoryW(long_form(directory).c_str());
    }

    std::string file(const std::string& name) { return directory + name; }

    // The example loaded from name, which holds it.
    void load_example(const std::string& name)
    {
        write_bytes(name, steel_example());
        load_parameter_set(name.c_str());
        headless_reset();
    }
};

std::string repeated(const std::string& text, int count)
{
    std::string all;
    for (int k = 0; k < count; k++) all += text;
    return all;
}

// Names the system takes as they are and names only its long form takes.
struct name_case {
    const char* what;
    std::string name;
};

const name_case name_cases[] = {
    {"plain", "steel.dat"},
    {"Cyrillic and spaces", "данные  сталь 1.dat"},
    {"a component of 250 characters", std::string(246, 'x') + ".dat"},
    // Wine keeps names in the Linux file system, which takes 255 bytes of
    // UTF-8: this one's temporary name (.vormix1-tmp-XXXXXX after it) just
    // fits there.
    {"a component of 120 Cyrillic characters", repeated("ж", 116) + ".dat"},
};

TEST_F(HostFileTest, EveryNameSavesNewAndReplacedWithTheExampleBytes)
{
    std::string example = steel_example();
    ASSERT_EQ(167, std::count(example.begin(), example.end(), '\n'));
    for (const name_case& c : name_cases) {
        SCOPED_TRACE(c.what);
        std::string name = file(c.name);
        load_example(file("source.dat"));
        parameter_values steel = parameter_set;
        load_parameter_set(name.c_str());
        EXPECT_EQ(" Новый файл: "_cp866 + name + "\n\a\a", headless_console());
        parameter_set = steel;
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        EXPECT_EQ(example, read_bytes(name));

        unsigned long long before = file_index(name);
        parameter_set = {};
        load_parameter_set(name.c_str());
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        EXPECT_EQ(example, read_bytes(name));
        EXPECT_NE(before, file_index(name)) << "replaced by a new file";
        EXPECT_EQ(2u, names_in(directory).size()) << "no temporary file and no .bak left";
        DeleteFileW(long_form(name).c_str());
    }
}

// New files a gone run left beside the data file go at the next save; one
// that a running save (here, this test) has open, a file of another naming and
// a folder of that naming stay.
TEST_F(HostFileTest, NextSaveRemovesTheNewFilesOfAGoneRunOnly)
{
    std::string name = file("data.dat");
    load_example(name);
    const struct {
        const char* leaf;
        bool removed;
    } planted[] = {
        {"data.dat.vormix1-tmp-ab3xyz", true},  {"data.dat.bak.vormix1-tmp-qw9rtz", true},
        {"data.dat.vormix1-tmp-live01", false}, {"data.dat.ab3xyz", false},
        {"data.dat.vormix1-tmp-folder", false},
    };
    for (const auto& p : planted) {
        if (std::string(p.leaf).ends_with("folder")) ASSERT_TRUE(CreateDirectoryW(long_form(file(p.leaf)).c_str(), nullptr));
        else write_bytes(file(p.leaf), p.leaf);
    }
    HANDLE live = CreateFileW(long_form(file("data.dat.vormix1-tmp-live01")).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, live);
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    CloseHandle(live);
    for (const auto& p : planted)
        EXPECT_EQ(!p.removed, attributes(file(p.leaf)) != INVALID_FILE_ATTRIBUTES) << p.leaf;
    EXPECT_EQ(steel_example(), read_bytes(name));
    RemoveDirectoryW(long_form(file("data.dat.vormix1-tmp-folder")).c_str());
}

TEST_F(HostFileTest, ReplacedFileKeepsItsAttributes)
{
    std::string name = file("hidden.dat");
    load_example(name);
    ASSERT_TRUE(SetFileAttributesW(long_form(name).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    load_parameter_set(name.c_str());
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_EQ(steel_example(), read_bytes(name));
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              attributes(name) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
}

// The access list of a file as SDDL ("D:P(A;;FR;;;WD)..."), or "(none)".
std::wstring access_list(const std::string& name)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL list = nullptr;
    std::wstring path = long_form(name);
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return L"(none)";
    LPWSTR text = nullptr;
    std::wstring result = L"(none)";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

unsigned long long creation_time(const std::string& name)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(long_form(name).c_str(), GetFileExInfoStandard, &data);
    return static_cast<unsigned long long>(data.ftCreationTime.dwHighDateTime) << 32 | data.ftCreationTime.dwLowDateTime;
}

// The new file that takes the name keeps the old one's own access list (not
// the folder's) and its creation time, as a replace in place would. Wine
// keeps neither on a Linux file system: what the fixture could not set is
// not checked, and with neither set the test is skipped, saying so.
TEST_F(HostFileTest, ReplacedFileKeepsItsAccessListAndCreationTime)
{
    std::string name = file("guarded.dat");
    load_example(name);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)(A;;FR;;;WD)", SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
    std::wstring path = long_form(name);
    DWORD set = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, list, nullptr);
    LocalFree(descriptor);
    ASSERT_EQ(DWORD(ERROR_SUCCESS), set);
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    FILETIME created = {0x12345600, 0x01C00000}; // in 2001
    ASSERT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
    CloseHandle(file);
    std::wstring before = access_list(name);
    bool list_kept = before.find(L"(A;;FR;;;WD)") != std::wstring::npos;
    unsigned long long wanted = static_cast<unsigned long long>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
    bool time_kept = creation_time(name) == wanted;
    if (!list_kept && !time_kept) GTEST_SKIP() << "this system keeps neither an access list nor a creation time it is given";
    unsigned long long index = file_index(name);
    load_parameter_set(name.c_str());
    parameter_set.initial_data[0] = 2.25;
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_NE(index, file_index(name)) << "replaced, not written over";
    if (list_kept) {
        EXPECT_EQ(before, access_list(name));
    }
    if (time_kept) {
        EXPECT_EQ(wanted, creation_time(name));
    }
}

TEST_F(HostFileTest, ReadOnlyFileIsKeptAndTheValuesGoToTheRescueFileInTemp)
{
    std::string name = file("read-only.dat");
    load_example(name);
    ASSERT_TRUE(SetFileAttributesW(long_form(name).c_str(), FILE_ATTRIBUTE_READONLY));
    load_parameter_set(name.c_str());
    parameter_set.initial_data[0] = 1.5;
    headless_reset();
    EXPECT_EQ(-1, save_parameter_set(name.c_str()));
    EXPECT_EQ(steel_example(), read_bytes(name));

    std::string reason = system_words(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(reason.empty());
    std::string console = headless_console();
    std::string expected = " Файл не записан: "_cp866 + name + " (" + cp866(reason) + ")\n" + " Значения сохранены в файле "_cp866;
    ASSERT_EQ(expected, console.substr(0, expected.size()));
    std::string rescue = console.substr(expected.size(), console.size() - expected.size() - 2);
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    EXPECT_EQ(utf8(temp) + "vormix1-", rescue.substr(0, utf8(temp).size() + 8));
    std::string rescued = read_bytes(rescue);
    EXPECT_EQ("1.5\r\n", rescued.substr(0, 5));
    EXPECT_EQ(steel_example().substr(steel_example().find('\n') + 1), rescued.substr(5));
    DeleteFileW(wide(rescue).c_str());
}

// An incomplete file keeps its old content as .bak: a second name of the same
// file, never a copy.
TEST_F(HostFileTest, BackupOfAnIncompleteFileIsAHardLink)
{
    std::string name = file("part.dat");
    std::string part = steel_example().substr(0, 400);
    write_bytes(name, part);
    unsigned long long old = file_index(name);
    load_parameter_set(name.c_str());
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_EQ(part, read_bytes(name + ".bak"));
    EXPECT_EQ(old, file_index(name + ".bak"));
    EXPECT_NE(old, file_index(name));
}

// A file with a second name is written over: both names see the new values.
TEST_F(HostFileTest, FileWithASecondNameIsWrittenInPlace)
{
    std::string name = file("linked.dat");
    std::string other = file("other name.dat");
    write_bytes(name, std::string(steel_example().size() + 300, ' ') + "1");
    ASSERT_TRUE(CreateHardLinkW(long_form(other).c_str(), long_form(name).c_str(), nullptr));
    unsigned long long old = file_index(name);
    load_example(file("source.dat"));
    parameter_values steel = parameter_set;
    load_parameter_set(name.c_str());
    parameter_set = steel;
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_EQ(steel_example(), read_bytes(name));
    EXPECT_EQ(steel_example(), read_bytes(other));
    EXPECT_EQ(old, file_index(name));
}

TEST_F(HostFileTest, FileChangedMeanwhileIsKeptAsBak)
{
    std::string name = file("changed.dat");
    load_example(name);
    load_parameter_set(name.c_str());
    std::string outside = "1\r\n2\r\n";
    write_bytes(name, outside);
    headless_reset();
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_EQ(steel_example(), read_bytes(name));
    EXPECT_EQ(outside, read_bytes(name + ".bak"));
    EXPECT_EQ(" Файл "_cp866 + name + " изменён после чтения; версия с диска сохранена как "_cp866 + name + ".bak\n\a",
              headless_console());
}

// The lock keeps a second editor out and leaves every byte readable.
TEST_F(HostFileTest, LockedWhileEditedYetReadable)
{
    std::string name = file("locked.dat");
    load_example(name);
    load_parameter_set(name.c_str());
    HANDLE second = CreateFileW(long_form(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, second);
    std::string bytes(steel_example().size(), '\0');
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(second, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
    EXPECT_EQ(steel_example(), bytes.substr(0, got));
    CloseHandle(second);

    load_parameter_set(name.c_str()); // holding it again lets go of the first hold
    EXPECT_EQ("", headless_console());
    file_status status;
    ASSERT_EQ(0, hold_file(name.c_str(), &status));
    EXPECT_EQ(0, lock_held_file(false, 0)) << "the load's lock goes with its handle";
}

// Another editor's lock, anywhere past the bytes a data file can have.
bool lock_past_the_data(HANDLE file)
{
    OVERLAPPED at = {};
    at.OffsetHigh = 1 << 8; // from 1 TiB on
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, 0x7FFFFEFF, &at);
}

HANDLE open_again(const std::string& name)
{
    return CreateFileW(long_form(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST_F(HostFileTest, EditorsKeepEachOtherOutAndTheSecondIsToldAtTheStart)
{
    std::string name = file("shared.dat");
    load_example(name);
    load_parameter_set(name.c_str());
    HANDLE other = open_again(name);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    OVERLAPPED everywhere = {};
    EXPECT_FALSE(LockFileEx(other, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &everywhere))
        << "the load's lock lets another editor share it";
    EXPECT_FALSE(lock_past_the_data(other)) << "the load holds its lock";
    release_held_file();
    ASSERT_TRUE(lock_past_the_data(other));
    headless_reset();
    load_parameter_set(name.c_str());
    EXPECT_EQ(" Файл "_cp866 + name + " уже редактируется другой программой\n\a"_cp866, headless_console());
    EXPECT_EQ(240.0, parameter_set.initial_data[0]);
    CloseHandle(other);
}

TEST_F(HostFileTest, ErrorsAreNamedInTheSystemsWords)
{
    struct {
        DWORD code;
        int error;
    } cases[] = {{ERROR_ACCESS_DENIED, EACCES}, {ERROR_FILE_NOT_FOUND, ENOENT}, {ERROR_DISK_FULL, ENOSPC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(system_words(c.code), error_text(c.error));
    }
    EXPECT_STREQ("ENOSPC", error_name(ENOSPC));
    file_status status;
    EXPECT_EQ(ENOENT, look_at(file("missing.dat").c_str(), &status));
    EXPECT_EQ(system_words(ERROR_FILE_NOT_FOUND), error_text(ENOENT));
}

TEST_F(HostFileTest, RescueFileInTempHoldsTheTextExactly)
{
    char name[path_size];
    std::string text = "1\r\n\x1a\0z"s;
    ASSERT_EQ(0, write_rescue_file(text.data(), static_cast<int>(text.size()), name, sizeof name));
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    EXPECT_EQ(0u, std::string(name).find(utf8(temp)));
    EXPECT_EQ(text, read_bytes(name));
    char second[path_size];
    ASSERT_EQ(0, write_prepared_rescue_file("x", 1, second, sizeof second));
    EXPECT_STRNE(name, second);
    DeleteFileW(wide(name).c_str());
    DeleteFileW(wide(second).c_str());
}

// A directory or a device gets the rescue file, never a write.
TEST_F(HostFileTest, NoRegularFileIsRefused)
{
    std::string name = file("folder");
    ASSERT_TRUE(CreateDirectoryW(long_form(name).c_str(), nullptr));
    load_parameter_set(name.c_str());
    EXPECT_EQ(" Файл "_cp866 + name + " не будет записан (не обычный файл: каталог); значения будут сохранены в отдельном файле\n\a"_cp866,
              headless_console());
    RemoveDirectoryW(long_form(name).c_str());
    headless_reset();
    load_parameter_set("NUL");
    EXPECT_EQ(" Файл NUL не будет записан (не обычный файл: символьное устройство); значения будут сохранены в отдельном файле\n\a"_cp866,
              headless_console());
}

// A replace the system refuses falls back to writing over the old bytes; a
// write over them that fails puts them back and the values go to a rescue.
TEST_F(HostFileTest, RefusedReplaceWritesInPlaceAndAFailedWriteRestores)
{
    struct {
        const char* what;
        save_fault_plan faults;
        int status;
        bool new_values;
    } cases[] = {
        {"rename refused", {{}, {}, {0, 1, EACCES}, {}, {}}, 0, true},
        {"disk full at the rename, then at the write over", {{1, 1, ENOSPC}, {}, {0, 1, ENOSPC}, {}, {}}, -1, false},
        {"rename refused, then the flush after the bytes are written over fails", {{}, {1, 1, EIO}, {0, 1, EACCES}, {}, {}},
         -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = file("in place.dat");
        std::string old = steel_example() + "\r\n\r\n"; // longer than the new text
        write_bytes(name, old);
        unsigned long long before = file_index(name);
        parameter_set = {}; // what an incomplete file lacks is not the case before's
        load_parameter_set(name.c_str());
        parameter_set.initial_data[0] = 2.25;
        save_faults = c.faults;
        EXPECT_EQ(c.status, save_parameter_set(name.c_str()));
        save_faults = {};
        std::string expected = c.new_values ? "2.25\r\n" + steel_example().substr(steel_example().find('\n') + 1) : old;
        EXPECT_EQ(expected, read_bytes(name));
        EXPECT_EQ(before, file_index(name)) << "the same file, written over";
        release_held_file();
        DeleteFileW(long_form(name).c_str());
    }
}

// A name is cut to what NTFS takes, 255 UTF-16 units: a character beyond
// the Basic Multilingual Plane takes two.
TEST_F(HostFileTest, NameBesideCountsUtf16Units)
{
    const struct {
        const char* what;
        std::string character;
        int units; // of one
    } cases[] = {{"ASCII", "x", 1}, {"Cyrillic", "ж", 1}, {"beyond the plane", "\xF0\x9F\x98\x80", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = directory + repeated(c.character, 300);
        char name[path_size];
        ASSERT_TRUE(name_beside(name, sizeof name, path.c_str(), ".XXXXXX"));
        std::string leaf = std::string(name).substr(directory.size());
        ASSERT_EQ(".XXXXXX", leaf.substr(leaf.size() - 7));
        EXPECT_EQ(0u, (leaf.size() - 7) % c.character.size()) << "cut inside a character";
        size_t units = wide(leaf).size();
        EXPECT_LE(units, 255u);
        EXPECT_GT(units + c.units, 255u) << "cut shorter than it must be";
    }
}

// A short relative name in a deep working folder is long as the system sees
// it: it goes with the long form's prefix, absolute. Wine has no 260-character
// limit to show, so the test looks at the name the calls are given.
TEST_F(HostFileTest, RelativeNameInADeepFolderGoesInTheLongForm)
{
    std::string deep = directory;
    while (deep.size() < 300) {
        deep += std::string(40, 'd') + "\\";
        ASSERT_TRUE(CreateDirectoryW(long_form(deep).c_str(), nullptr));
    }
    wchar_t before[MAX_PATH + 1];
    GetCurrentDirectoryW(MAX_PATH + 1, before);
    if (!SetCurrentDirectoryW(long_form(deep).c_str())) GTEST_SKIP() << "this system takes no working folder that deep";
    wchar_t given[wide_path_size];
    bool converted = wide_path("data.dat", given);
    wchar_t short_one[wide_path_size];
    bool short_converted = wide_path("NUL", short_one);
    SetCurrentDirectoryW(before);
    ASSERT_TRUE(converted);
    EXPECT_EQ(long_form(deep + "data.dat"), std::wstring(given));
    ASSERT_TRUE(short_converted);
    EXPECT_EQ(L"NUL", std::wstring(short_one)) << "a short name goes as it is typed";
    for (std::string d = deep; d.size() > directory.size();) {
        RemoveDirectoryW(long_form(d).c_str());
        d = d.substr(0, d.rfind('\\', d.size() - 2) + 1);
    }
}

// The two pipes of a meeting between the save and a thread of the test.
struct meeting {
    int tell[2];   // the save tells the thread
    int answer[2]; // the thread answers
};

::testing::AssertionResult open_meeting(meeting* m)
{
    if (_pipe(m->tell, 16, _O_BINARY) != 0 || _pipe(m->answer, 16, _O_BINARY) != 0)
        return ::testing::AssertionFailure() << "no pipe";
    return ::testing::AssertionSuccess();
}

// After the save: the thread, if the save never met it, reads the end.
void close_meeting(meeting* m, std::thread* other)
{
    save_faults = {};
    _close(m->tell[1]);
    other->join();
    _close(m->tell[0]);
    _close(m->answer[0]);
    _close(m->answer[1]);
}

// The folder stays where it is while the save works in it: another program
// renaming it meanwhile is refused, and the file is saved in it.
TEST_F(HostFileTest, FolderCannotBeRenamedDuringTheSave)
{
    std::string folder = directory + "run";
    ASSERT_TRUE(CreateDirectoryW(long_form(folder).c_str(), nullptr));
    std::string name = folder + "\\data.dat";
    load_example(name);
    load_parameter_set(name.c_str());
    parameter_set.initial_data[0] = 2.25;
    meeting m;
    ASSERT_TRUE(open_meeting(&m));
    bool met = false, renamed = false;
    std::thread other([&] {
        char byte = 0;
        if (_read(m.tell[0], &byte, 1) != 1) return;
        met = true;
        renamed = MoveFileW(long_form(folder).c_str(), long_form(directory + "moved").c_str());
        _write(m.answer[1], &byte, 1);
    });
    save_faults.meeting = {call_create, 0, m.tell[1], m.answer[0]};
    int status = save_parameter_set(name.c_str());
    close_meeting(&m, &other);
    release_held_file();
    EXPECT_TRUE(met);
    EXPECT_FALSE(renamed) << "the folder moved under the save";
    EXPECT_EQ(0, status);
    std::string saved = renamed ? directory + "moved\\data.dat" : name;
    EXPECT_EQ("2.25\r\n" + steel_example().substr(steel_example().find('\n') + 1), read_bytes(saved));
    std::string left = renamed ? directory + "moved\\" : folder + "\\";
    for (const std::string& n : names_in(left)) DeleteFileW(long_form(left + n).c_str());
    RemoveDirectoryW(long_form(left).c_str());
}

// What another program holds while the save replaces the data file, and
// for how long.
enum held_part {
    new_file_for_a_moment,  // the new file, for 300 ms as it is made
    data_file_for_a_moment, // the data file, for 300 ms from the replace on
    data_file_all_along,    // the data file, from before the save to its end
};

// The first count lines of text.
std::string first_lines(const std::string& text, int count)
{
    size_t end = 0;
    for (int line = 0; line < count; line++) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

// The example as the save leaves it with its first value 2.25; incomplete:
// of its first 7 lines, the rest zeros.
std::string saved_text(bool incomplete)
{
    std::string example = steel_example();
    std::string text = "2.25\r\n" + (incomplete ? first_lines(example, 7) : example).substr(example.find('\n') + 1);
    for (int line = incomplete ? 7 : 167; line < 167; line++) text += "0\r\n";
    return text;
}

// Another program that has the file open: the save waits a moment for it,
// never writes in place for it, never leaves its new file behind, and when the
// file stays held says so and rescues the values. A holder that shares
// everything (an indexer, another run's look at the file) cannot be seen as
// one, yet Windows refuses a replace of any file that is open; the save waits
// for it too, with and without the .bak an incomplete file gets.
TEST_F(HostFileTest, HeldFilesAreWaitedForAndNeverLeaveTheNewFileBehind)
{
    constexpr DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const struct {
        const char* what;
        held_part held; // what is held, and for how long
        DWORD share;    // what the holder lets others do
        bool incomplete; // the file has 7 numbers: the save keeps it as the .bak
        int status;
    } cases[] = {
        {"the new file, for 300 ms, by a scanner", new_file_for_a_moment, FILE_SHARE_READ, false, 0},
        {"the data file, for 300 ms, by a reader that shares everything", data_file_for_a_moment, all, false, 0},
        {"the same, while a .bak is made", data_file_for_a_moment, all, true, 0},
        {"the data file, without delete sharing", data_file_all_along, FILE_SHARE_READ, false, -1},
        {"the data file, shared for reading and writing", data_file_all_along, FILE_SHARE_READ | FILE_SHARE_WRITE, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = file("data.dat");
        std::string old = c.incomplete ? first_lines(steel_example(), 7) : steel_example();
        write_bytes(name, old);
        unsigned long long before = file_index(name);
        parameter_set = {}; // what an incomplete file lacks is not the case before's
        load_parameter_set(name.c_str());
        headless_reset();
        parameter_set.initial_data[0] = 2.25;
        std::string expected = saved_text(c.incomplete);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.held == data_file_all_along)
            held = CreateFileW(long_form(name).c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        meeting m;
        ASSERT_TRUE(open_meeting(&m));
        bool opened = false;
        std::thread holder([&] {
            char byte = 0;
            if (c.held == data_file_all_along || _read(m.tell[0], &byte, 1) != 1) return;
            HANDLE file = INVALID_HANDLE_VALUE;
            for (const std::string& other : names_in(directory)) {
                bool wanted = c.held == new_file_for_a_moment ? other.rfind("data.dat.vormix1-tmp-", 0) == 0 : other == "data.dat";
                if (wanted)
                    file = CreateFileW(long_form(directory + other).c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
            }
            opened = file != INVALID_HANDLE_VALUE;
            _write(m.answer[1], &byte, 1);
            Sleep(300);
            if (opened) CloseHandle(file);
        });
        if (c.held != data_file_all_along) save_faults.meeting = {call_rename, 0, m.tell[1], m.answer[0]};
        int status = save_parameter_set(name.c_str());
        close_meeting(&m, &holder);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(c.status, status) << headless_console();
        if (c.held != data_file_all_along) {
            EXPECT_TRUE(opened) << "the holder found no file to hold";
        } else {
            EXPECT_NE(INVALID_HANDLE_VALUE, held);
        }
        std::vector<std::string> left = {"data.dat"};
        if (c.incomplete) left.push_back("data.dat.bak");
        EXPECT_EQ(left, names_in(directory)) << "a file left in the folder";
        EXPECT_EQ(c.status == 0 ? expected : old, read_bytes(name));
        if (c.incomplete) {
            EXPECT_EQ(old, read_bytes(file("data.dat.bak")));
        }
        if (c.status == 0) {
            EXPECT_NE(before, file_index(name)) << "written over, not replaced";
        }
        if (c.status != 0) {
            std::string console = headless_console();
            EXPECT_NE(std::string::npos, console.find(cp866(system_words(ERROR_SHARING_VIOLATION)))) << console;
            size_t at = console.find("Значения сохранены в файле "_cp866);
            ASSERT_NE(std::string::npos, at) << console;
            std::string rescued = console.substr(at + std::string("Значения сохранены в файле "_cp866).size());
            rescued = rescued.substr(0, rescued.find('\n'));
            EXPECT_EQ(expected, read_bytes(rescued));
            DeleteFileW(long_form(rescued).c_str());
        }
        release_held_file();
        for (const std::string& other : names_in(directory)) DeleteFileW(long_form(directory + other).c_str());
    }
}

// ---- Decisions over the system's answers ------------------------------------------
// What Wine cannot answer (NTFS's access lists, EFS, compression, streams, a
// file server's locks and names) is put to the decisions as a real Windows
// answers; where Wine's own answer takes part, the real call is tried too.

// The flags a volume's file system has (FILE_NAMED_STREAMS, ...).
DWORD volume_flags(const std::string& directory)
{
    DWORD flags = 0;
    std::wstring root = wide(directory.substr(0, 3));
    GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
    return flags;
}

// A list auto-inherited from the folder takes the folder's entries again; a
// protected list, or one that never took them (a list an older program set,
// and Wine's), is given as it is, without the folder's wider entries.
TEST(WindowsDecisions, AccessListIsGivenWithTheOldFilesInheritance)
{
    constexpr unsigned short present = SE_SELF_RELATIVE | SE_DACL_PRESENT;
    const struct {
        const char* what;
        unsigned short control;
        DWORD parts;
    } cases[] = {
        {"a file that takes its folder's entries", present | SE_DACL_AUTO_INHERITED,
         DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION},
        {"the same, inheritance asked for", present | SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ,
         DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION},
        {"inheritance turned off", present | SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED,
         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION},
        {"protected, never inherited", present | SE_DACL_PROTECTED,
         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION},
        {"a list set as it stands (and Wine's)", present, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.parts, access_list_parts(c.control));
    }
}

TEST(WindowsDecisions, EncryptionIsNeverLostAndCompressionMayBe)
{
    const struct {
        const char* what;
        DWORD old_attributes;
        DWORD new_attributes;
        int error;
    } cases[] = {
        {"encrypted, made encrypted", FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_ARCHIVE, 0},
        {"encrypted, the flag ignored (FAT, Wine)", FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, EACCES},
        {"encrypted and hidden, made plain", FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL, EACCES},
        {"compressed, left uncompressed", FILE_ATTRIBUTE_COMPRESSED, FILE_ATTRIBUTE_ARCHIVE, 0},
        {"plain", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error, encryption_refusal(c.old_attributes, c.new_attributes));
    }
    const struct {
        const char* what;
        DWORD old_attributes;
        DWORD made_with;     // CreateFileW's attributes
        DWORD new_attributes; // the file made
        bool compressed;     // then asked to compress
    } creations_asked[] = {
        {"plain", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE, false},
        {"encrypted", FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ENCRYPTED, FILE_ATTRIBUTE_ENCRYPTED, false},
        {"compressed", FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE, true},
        {"compressed, in a folder that encrypts its new files", FILE_ATTRIBUTE_COMPRESSED, FILE_ATTRIBUTE_NORMAL,
         FILE_ATTRIBUTE_ENCRYPTED, false},
    };
    for (const auto& c : creations_asked) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.made_with, creation_attributes(c.old_attributes));
        EXPECT_EQ(c.compressed, compression_asked(c.old_attributes, c.new_attributes));
    }
    const struct {
        DWORD code;
        int error;
    } creations[] = {
        {ERROR_ACCESS_DENIED, EACCES},           {ERROR_ENCRYPTION_FAILED, EACCES},
        {6004 /* ERROR_NO_EFS */, EACCES},       {6006 /* ERROR_NO_USER_KEYS */, EACCES},
        {6014 /* ERROR_VOLUME_NOT_SUPPORT_EFS */, EACCES}, {6015 /* ERROR_EFS_DISABLED */, EACCES},
        {ERROR_NOT_SUPPORTED, EACCES},           {ERROR_INVALID_PARAMETER, EACCES},
        {ERROR_FILE_EXISTS, EEXIST},             {ERROR_DISK_FULL, ENOSPC},
        {ERROR_PATH_NOT_FOUND, ENOENT},
    };
    for (const auto& c : creations) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.error, encrypted_creation_refusal(c.code));
    }
}

// A FILE_STREAM_INFO list as the system gives it: entries 8-byte aligned,
// each name's length in bytes, no NUL.
std::vector<unsigned char> stream_list_of(const std::vector<std::wstring>& names)
{
    std::vector<unsigned char> list;
    size_t previous = 0;
    for (size_t k = 0; k < names.size(); k++) {
        size_t at = (list.size() + 7) / 8 * 8;
        size_t bytes = names[k].size() * sizeof(wchar_t);
        list.resize(at + offsetof(FILE_STREAM_INFO, StreamName) + bytes);
        FILE_STREAM_INFO* entry = reinterpret_cast<FILE_STREAM_INFO*>(list.data() + at);
        entry->NextEntryOffset = 0;
        entry->StreamNameLength = static_cast<DWORD>(bytes);
        entry->StreamSize.QuadPart = 100 + static_cast<LONGLONG>(k);
        entry->StreamAllocationSize.QuadPart = 4096;
        std::memcpy(entry->StreamName, names[k].data(), bytes);
        if (k > 0) reinterpret_cast<FILE_STREAM_INFO*>(list.data() + previous)->NextEntryOffset = static_cast<DWORD>(at - previous);
        previous = at;
    }
    return list;
}

std::vector<std::wstring> copied_streams(const std::vector<unsigned char>& list, unsigned long size)
{
    std::vector<std::wstring> names;
    const wchar_t* name = nullptr;
    int length = 0;
    for (int index = 0; index < 10 && copied_stream(list.data(), size, index, &name, &length); index++)
        names.emplace_back(name, length);
    return names;
}

// The content, "::$DATA", is no stream of its own to copy.
TEST(WindowsDecisions, EveryNamedStreamIsCopiedAndTheContentIsNot)
{
    using names = std::vector<std::wstring>;
    const struct {
        const char* what;
        names listed;
        names copied;
    } cases[] = {
        {"the content alone", {L"::$DATA"}, {}},
        {"downloaded", {L"::$DATA", L":Zone.Identifier:$DATA"}, {L":Zone.Identifier:$DATA"}},
        {"a user's notes and more", {L"::$DATA", L":notes:$DATA", L":заметки о стали:$DATA", L":x:$DATA"},
         {L":notes:$DATA", L":заметки о стали:$DATA", L":x:$DATA"}},
        {"a stream listed first", {L":a:$DATA", L"::$DATA"}, {L":a:$DATA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> list = stream_list_of(c.listed);
        EXPECT_EQ(c.copied, copied_streams(list, static_cast<unsigned long>(list.size())));
    }
    std::vector<unsigned char> list = stream_list_of({L"::$DATA", L":first:$DATA", L":second:$DATA"});
    EXPECT_EQ(names{L":first:$DATA"}, copied_streams(list, static_cast<unsigned long>(list.size()) - 2))
        << "a name past the end of the list is not read";

    const struct {
        const char* what;
        DWORD code;
        int error;
    } refusals[] = {
        {"Wine, a file system that knows no such question", ERROR_INVALID_FUNCTION, 0},
        {"FAT, exFAT", ERROR_INVALID_PARAMETER, 0},
        {"a file server without streams", ERROR_NOT_SUPPORTED, 0},
        {"no stream at all", ERROR_HANDLE_EOF, 0},
        {"more streams than the list holds", ERROR_MORE_DATA, EACCES},
        {"refused", ERROR_ACCESS_DENIED, EACCES},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error, stream_list_refusal(c.code));
    }

    // A stream whose copy failed: the save's step fails as it did where the
    // stream was not the checked file's or the disk is full (a write in place
    // must not serve a file swapped meanwhile); any other refusal is EACCES,
    // after which the file is written in place and keeps its streams.
    const struct {
        const char* what;
        int error;
        int step;
    } copies[] = {
        {"all copied", 0, 0},
        {"a stream of another file than the one checked", ECANCELED, ECANCELED},
        {"the disk full", ENOSPC, ENOSPC},
        {"a stream held by another program", EBUSY, EACCES},
        {"a stream refused", EACCES, EACCES},
        {"a stream's name too long", ENAMETOOLONG, EACCES},
        {"a read that failed", EIO, EACCES},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.step, stream_copy_refusal(c.error));
    }
}

// A mapped drive's file is named as typed, not by the share's path; a link
// or junction elsewhere is followed.
TEST(WindowsDecisions, NameKeptAsTypedOnAMappedDriveAndFollowedElsewhere)
{
    const struct {
        const char* what;
        const wchar_t* reached; // GetFinalPathNameByHandleW's answer
        const wchar_t* named;   // GetFullPathNameW's
        unsigned drive_type;    // GetDriveTypeW's of named's drive
        const wchar_t* kept;    // nullptr: as typed
    } cases[] = {
        {"a mapped drive", L"\\\\?\\UNC\\server\\share\\dir\\f.dat", L"Z:\\dir\\f.dat", DRIVE_REMOTE, nullptr},
        {"a local folder linked to a share", L"\\\\?\\UNC\\server\\share\\dir\\f.dat", L"C:\\share\\dir\\f.dat", DRIVE_FIXED,
         L"\\\\server\\share\\dir\\f.dat"},
        {"a junction", L"\\\\?\\C:\\runs\\2024\\f.dat", L"C:\\current\\f.dat", DRIVE_FIXED, L"C:\\runs\\2024\\f.dat"},
        {"a link on a removable drive", L"\\\\?\\E:\\data\\f.dat", L"E:\\link.dat", DRIVE_REMOVABLE, L"E:\\data\\f.dat"},
        {"no link, the case typed otherwise", L"\\\\?\\C:\\Runs\\F.dat", L"c:\\runs\\f.dat", DRIVE_FIXED, nullptr},
        {"typed as a share's path", L"\\\\?\\UNC\\server\\share\\f.dat", L"\\\\server\\share\\f.dat", DRIVE_UNKNOWN, nullptr},
        {"a link within a share typed by its path", L"\\\\?\\UNC\\server\\share\\real\\f.dat", L"\\\\server\\share\\link\\f.dat",
         DRIVE_UNKNOWN, L"\\\\server\\share\\real\\f.dat"},
        {"typed in the long form", L"\\\\?\\C:\\d\\f.dat", L"\\\\?\\C:\\d\\f.dat", DRIVE_FIXED, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring reached = c.reached, named = c.named;
        const wchar_t* kept = name_kept(reached.data(), named.data(), c.drive_type);
        if (c.kept == nullptr) {
            EXPECT_EQ(nullptr, kept) << utf8(kept == nullptr ? L"" : kept);
        } else {
            ASSERT_NE(nullptr, kept);
            EXPECT_EQ(std::wstring(c.kept), std::wstring(kept));
        }
    }
}

// Only another's lock on the same byte is another editor; a refused lock is
// said as such, and a lock taken says nothing.
// The editors' byte locked by another handle, as a set (shared) or an editor
// (alone) locks it, for a while: the load waits out a set and then takes the
// file without a word, and tells an editor at once.
TEST_F(HostFileTest, TheLoadWaitsForASetAndTellsAnEditor)
{
    std::string name = file("locked.dat");
    write_bytes(name, steel_example());
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "a set" : "an editor");
        HANDLE other = CreateFileW(long_form(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, other);
        OVERLAPPED at = {};
        at.OffsetHigh = 0x7FFFFFF0;
        ASSERT_TRUE(LockFileEx(other, shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
        std::thread ends([&] {
            Sleep(500);
            OVERLAPPED same = {};
            same.OffsetHigh = 0x7FFFFFF0;
            UnlockFileEx(other, 0, 1, 0, &same);
        });
        headless_reset();
        load_parameter_set(name.c_str());
        ends.join();
        CloseHandle(other);
        std::string told = " Файл "_cp866 + name + " уже редактируется другой программой\n\a"_cp866;
        EXPECT_EQ(shared ? "" : told, headless_console());
        EXPECT_EQ(240.0, parameter_set.initial_data[0]);
        release_held_file();
    }
}

TEST_F(HostFileTest, LockRefusalsAtTheLoadAreToldApartFromAnotherEditor)
{
    const struct {
        const char* what;
        bool locked;
        DWORD code;
        const char* notice; // "" none, "editor" another editor, "refused" the refused lock
    } cases[] = {
        {"taken", true, ERROR_SUCCESS, ""},
        {"another editor", false, ERROR_LOCK_VIOLATION, "editor"},
        {"a server that has no locks", false, ERROR_NOT_SUPPORTED, "refused"},
        {"a file system that has no locks", false, ERROR_INVALID_FUNCTION, "refused"},
        {"a server refusing the far offset", false, ERROR_INVALID_PARAMETER, "refused"},
        {"refused to this user", false, ERROR_ACCESS_DENIED, "refused"},
        {"the share gone", false, ERROR_NETNAME_DELETED, "refused"},
    };
    std::string name = file("locked.dat");
    write_bytes(name, steel_example());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int error = lock_outcome(c.locked, c.code);
        if (error != 0) save_faults.lock = {0, 1, error};
        headless_reset();
        load_parameter_set(name.c_str());
        save_faults = {};
        std::string console = headless_console();
        std::string refused = " Файл "_cp866 + name + " не удалось запереть ("_cp866;
        std::string unnoticed = "): другой редактор этого файла не будет замечен\n\a"_cp866;
        if (std::string(c.notice) == "") {
            EXPECT_EQ("", console);
        } else if (std::string(c.notice) == "editor") {
            EXPECT_EQ(" Файл "_cp866 + name + " уже редактируется другой программой\n\a"_cp866, console);
        } else {
            EXPECT_EQ(refused, console.substr(0, refused.size())) << console;
            ASSERT_GE(console.size(), unnoticed.size());
            EXPECT_EQ(unnoticed, console.substr(console.size() - unnoticed.size()));
        }
        EXPECT_EQ(240.0, parameter_set.initial_data[0]) << "the file is read all the same";
        release_held_file();
    }
}

// Whatever of the old file cannot be carried to a new one (its access list,
// its encryption, its streams), the file is written over in place, which
// keeps them all.
TEST_F(HostFileTest, WhatCannotBeCarriedMakesTheSaveWriteInPlace)
{
    const struct {
        const char* what;
        int error;
    } cases[] = {
        {"access list refused", access_list_refusal(ERROR_ACCESS_DENIED)},
        {"access list needs a privilege", access_list_refusal(ERROR_PRIVILEGE_NOT_HELD)},
        {"a server that takes no access list", access_list_refusal(ERROR_NOT_SUPPORTED)},
        {"a file system that takes none", access_list_refusal(ERROR_INVALID_FUNCTION)},
        {"a list the server cannot take", access_list_refusal(ERROR_INVALID_ACL)},
        {"a user the server does not know", access_list_refusal(ERROR_NONE_MAPPED)},
        {"no security on the server's file", access_list_refusal(ERROR_NO_SECURITY_ON_OBJECT)},
        {"encryption ignored", encryption_refusal(FILE_ATTRIBUTE_ENCRYPTED, FILE_ATTRIBUTE_ARCHIVE)},
        {"encryption refused", encrypted_creation_refusal(6004 /* ERROR_NO_EFS */)},
        {"a server without encryption", encrypted_creation_refusal(ERROR_NOT_SUPPORTED)},
        {"streams that cannot be listed", stream_list_refusal(ERROR_MORE_DATA)},
    };
    std::string name = file("carried.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(name, steel_example());
        unsigned long long before = file_index(name);
        parameter_set = {}; // what an incomplete file lacks is not the case before's
        load_parameter_set(name.c_str());
        parameter_set.initial_data[0] = 2.25;
        save_faults.create = {0, 1, c.error};
        EXPECT_EQ(0, save_parameter_set(name.c_str()));
        save_faults = {};
        EXPECT_EQ("2.25\r\n" + steel_example().substr(steel_example().find('\n') + 1), read_bytes(name));
        EXPECT_EQ(before, file_index(name)) << "written in place";
        EXPECT_EQ(std::vector<std::string>{"carried.dat"}, names_in(directory));
        release_held_file();
    }
}

// Whether this system gives a new file in directory the attribute
// (FILE_ATTRIBUTE_ENCRYPTED or _COMPRESSED) when asked as the save asks.
bool gives_new_file(const std::string& directory, DWORD attribute)
{
    std::wstring name = long_form(directory + "probe.tmp");
    DWORD asked = attribute == FILE_ATTRIBUTE_ENCRYPTED ? FILE_ATTRIBUTE_ENCRYPTED : FILE_ATTRIBUTE_NORMAL;
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, asked, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    USHORT format = COMPRESSION_FORMAT_DEFAULT;
    DWORD returned = 0;
    if (attribute == FILE_ATTRIBUTE_COMPRESSED)
        DeviceIoControl(file, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    DeleteFileW(name.c_str());
    return (info.dwFileAttributes & attribute) != 0;
}

// The real calls: where this system encrypts or compresses a new file, the
// new file and the .bak copy of an encrypted or compressed file are so too;
// where it does not (Wine, FAT), an encrypted file's are refused and gone,
// never made plain, and a compressed file's are made all the same.
TEST_F(HostFileTest, NewFileOfAnEncryptedFileIsEncryptedOrRefusedAndOfACompressedOneIsMade)
{
    std::string name = file("protected.dat");
    write_bytes(name, steel_example());
    const struct {
        const char* what;
        DWORD attribute;
        bool needed; // a new file without it is refused
    } cases[] = {
        {"encrypted", FILE_ATTRIBUTE_ENCRYPTED, true},
        {"compressed", FILE_ATTRIBUTE_COMPRESSED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool given = gives_new_file(directory, c.attribute);
        int expected = given || !c.needed ? 0 : EACCES;
        file_status old;
        ASSERT_EQ(0, look_at(name.c_str(), &old));
        old.permissions |= c.attribute; // as the old file would be on NTFS
        char temp[path_size];
        std::string backup = name + ".bak";
        EXPECT_EQ(expected, write_beside(name.c_str(), "1\r\n", 3, &old, temp, sizeof temp));
        EXPECT_EQ(expected, copy_file(name.c_str(), backup.c_str(), &old));
        if (expected == 0) {
            EXPECT_EQ("1\r\n", read_bytes(temp));
            EXPECT_EQ(steel_example(), read_bytes(backup));
            EXPECT_EQ(given ? c.attribute : 0, attributes(temp) & c.attribute);
            EXPECT_EQ(given ? c.attribute : 0, attributes(backup) & c.attribute);
            DeleteFileW(long_form(temp).c_str());
            DeleteFileW(long_form(backup).c_str());
        }
        EXPECT_EQ(std::vector<std::string>{"protected.dat"}, names_in(directory));
    }
}

// Where the volume keeps alternate data streams (NTFS, not Wine), the new
// file has the old one's, byte for byte; the .bak copy too.
TEST_F(HostFileTest, ReplacedFileKeepsItsAlternateDataStreams)
{
    if ((volume_flags(directory) & FILE_NAMED_STREAMS) == 0) GTEST_SKIP() << "this volume keeps no alternate data streams";
    std::string name = file("streams.dat");
    load_example(name);
    const std::pair<std::string, std::string> streams[] = {
        {":Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3\r\n"}, {":заметки", std::string(70000, 'n') + "end"}};
    for (const auto& stream : streams) write_bytes(name + stream.first, stream.second);
    unsigned long long index = file_index(name);
    load_parameter_set(name.c_str());
    parameter_set.initial_data[0] = 2.25;
    EXPECT_EQ(0, save_parameter_set(name.c_str()));
    EXPECT_NE(index, file_index(name)) << "replaced, not written over";
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.first);
        EXPECT_EQ(stream.second, read_bytes(name + stream.first));
    }
    release_held_file();
    file_status old;
    ASSERT_EQ(0, look_at(name.c_str(), &old));
    std::string backup = name + ".bak";
    ASSERT_EQ(0, copy_file(name.c_str(), backup.c_str(), &old));
    for (const auto& stream : streams) EXPECT_EQ(stream.second, read_bytes(backup + stream.first));
}

// The real calls: a plain file is named as typed.
TEST_F(HostFileTest, FollowLinksKeepsAPlainNameAsTyped)
{
    std::string name = file("plain.dat");
    write_bytes(name, "1\r\n");
    char target[path_size];
    ASSERT_EQ(0, follow_links(name.c_str(), target, sizeof target));
    EXPECT_EQ(name, std::string(target));
}

// The real calls: a link is named by what it leads to. Wine's
// CreateSymbolicLinkW says it made a link and makes none.
TEST_F(HostFileTest, FollowLinksFollowsALink)
{
    std::string name = file("plain.dat");
    write_bytes(name, "1\r\n");
    char target[path_size];
    std::string link = file("link.dat");
    bool made = CreateSymbolicLinkW(long_form(link).c_str(), long_form(name).c_str(), 0);
    if (!made || attributes(link) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "this system makes no symbolic link here (Wine)";
    ASSERT_EQ(0, follow_links(link.c_str(), target, sizeof target));
    EXPECT_EQ(CSTR_EQUAL, CompareStringOrdinal(wide(name).c_str(), -1, wide(target).c_str(), -1, TRUE)) << target;
}

// The save tells which file another program held: a .bak it had to replace,
// or the data file, named as given; nothing once the save went through.
TEST_F(HostFileTest, TheHeldFileIsNamed)
{
    std::string name = file("data.dat"), bak = file("data.dat.bak");
    write_bytes(name, "1\r\n2\r\n"); // read in part: the save keeps it as the .bak
    write_bytes(bak, "older");
    load_parameter_set(name.c_str());
    headless_reset();
    for (const std::string& holding : {bak, name}) {
        SCOPED_TRACE(holding);
        HANDLE held = CreateFileW(long_form(holding).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        EXPECT_NE(nullptr, try_save_parameter_set(name.c_str()));
        const char* named = data_file_held();
        CloseHandle(held);
        ASSERT_NE(nullptr, named);
        if (holding == name) EXPECT_EQ(name, named) << "the data file is named as given";
        else EXPECT_TRUE(std::string(named).ends_with("data.dat.bak")) << named;
        EXPECT_EQ("older", read_bytes(bak));
        EXPECT_EQ("1\r\n2\r\n", read_bytes(name));
    }
    EXPECT_EQ(nullptr, try_save_parameter_set(name.c_str()));
    EXPECT_EQ(nullptr, data_file_held());
    EXPECT_EQ("1\r\n2\r\n", read_bytes(bak));
    EXPECT_EQ(std::vector<std::string>({"data.dat", "data.dat.bak"}), names_in(directory));
    release_held_file();
}

} // namespace
