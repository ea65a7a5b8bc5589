// The save on Windows' file system (under Wine): new files and replaced ones
// byte for byte as on Linux, names with Cyrillic, spaces and past MAX_PATH,
// attributes kept, the read-only attribute refusing the save, the .bak as a
// hard link, the write in place, the lock, the rescue file in %TEMP%.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <fstream>
#include <thread>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_file.h"
#include "data/parameter_set.h"
#include "host/file.h"
#include "host/save_faults.h"
#include "host/wide_windows.h"
#include "machine/cp866.h"
#include "machine/headless.h"

using namespace std::string_literals;

namespace {

std::wstring wide(const std::string& text)
{
    std::vector<wchar_t> units(text.size() + 1);
    int n = wide_from_utf8(text.data(), static_cast<int>(text.size()), units.data(), static_cast<int>(units.size()));
    return std::wstring(units.data(), n > 0 ? n : 0);
}

std::string utf8(const std::wstring& text)
{
    std::string bytes(text.size() * 3 + 1, '\0');
    int n = utf8_from_wide(text.data(), static_cast<int>(text.size()), bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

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
    // UTF-8: this one's temporary name just fits there.
    {"a component of 126 Cyrillic characters", repeated("ж", 122) + ".dat"},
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
    EXPECT_EQ(0, lock_held_file()) << "the load's lock goes with its handle";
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

// Another program that has the file open: the save waits a moment for it,
// never writes in place for it, never leaves its new file behind, and when the
// file stays held says so and rescues the values.
TEST_F(HostFileTest, HeldFilesAreWaitedForAndNeverLeaveTheNewFileBehind)
{
    const struct {
        const char* what;
        bool new_file;  // the new file is held for 300 ms as it is made, else the data file all along
        DWORD share;    // what the holder lets others do
        int status;
    } cases[] = {
        {"the new file, for 300 ms, by a scanner", true, FILE_SHARE_READ, 0},
        {"the data file, without delete sharing", false, FILE_SHARE_READ, -1},
        {"the data file, shared for reading and writing", false, FILE_SHARE_READ | FILE_SHARE_WRITE, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = file("data.dat");
        std::string old = steel_example();
        write_bytes(name, old);
        load_parameter_set(name.c_str());
        headless_reset();
        parameter_set.initial_data[0] = 2.25;
        std::string expected = "2.25\r\n" + old.substr(old.find('\n') + 1);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (!c.new_file) held = CreateFileW(long_form(name).c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        meeting m;
        ASSERT_TRUE(open_meeting(&m));
        bool opened = false;
        std::thread holder([&] {
            char byte = 0;
            if (!c.new_file || _read(m.tell[0], &byte, 1) != 1) return;
            HANDLE file = INVALID_HANDLE_VALUE;
            for (const std::string& other : names_in(directory))
                if (other.rfind("data.dat.", 0) == 0)
                    file = CreateFileW(long_form(directory + other).c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
            opened = file != INVALID_HANDLE_VALUE;
            _write(m.answer[1], &byte, 1);
            Sleep(300);
            if (opened) CloseHandle(file);
        });
        if (c.new_file) save_faults.meeting = {call_rename, 0, m.tell[1], m.answer[0]};
        int status = save_parameter_set(name.c_str());
        close_meeting(&m, &holder);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(c.status, status);
        if (c.new_file) {
            EXPECT_TRUE(opened) << "the holder found no new file to hold";
        } else {
            EXPECT_NE(INVALID_HANDLE_VALUE, held);
        }
        EXPECT_EQ(std::vector<std::string>{"data.dat"}, names_in(directory)) << "a file left in the folder";
        EXPECT_EQ(c.status == 0 ? expected : old, read_bytes(name));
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
        DeleteFileW(long_form(name).c_str());
    }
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
