// The Windows console and command line (under Wine): text to a pipe as its
// UTF-8 bytes, no console key when there is no console, and the wide command
// line as UTF-8 arguments, read in a child started with Cyrillic and spaces.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/arguments.h"
#include "host/terminal.h"

// The run's rescue, which the endings call; no test here ends a run.
[[noreturn]] void end_unsaved(const char*)
{
    std::_Exit(3);
}

void rescue_after_crash(const char*)
{
}

namespace {

const wchar_t child_variable[] = L"VORMIX1_ARGUMENTS_TO"; // where the child writes its arguments

// The child: its arguments, one a line, into the file the variable names,
// before the test framework looks at them.
const bool child_done = [] {
    wchar_t target[MAX_PATH];
    if (GetEnvironmentVariableW(child_variable, target, MAX_PATH) == 0) return false;
    int argc = 0;
    char** argv = nullptr;
    host_arguments(&argc, &argv);
    std::string lines;
    for (int k = 1; k < argc; k++) lines += std::string(argv[k]) + "\n";
    HANDLE file = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    CloseHandle(file);
    ExitProcess(argv[argc] == nullptr ? 0 : 1);
}();

std::string read_all(HANDLE file)
{
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

TEST(HostArguments, WideCommandLineArrivesAsUtf8)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring output = std::wstring(temp) + L"vormix1-arguments-" + std::to_wstring(GetCurrentProcessId());
    std::wstring command = L"\"" + std::wstring(self) + L"\" \"данные  стали.dat\" Ёлка\\ \"a\\\"b\" ж€𝄞";
    SetEnvironmentVariableW(child_variable, output.c_str());
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child = {};
    BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child);
    SetEnvironmentVariableW(child_variable, nullptr);
    ASSERT_TRUE(started);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.hProcess, 60000));
    DWORD status = 99;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(0u, status);
    HANDLE file = CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    std::string lines = read_all(file);
    CloseHandle(file);
    DeleteFileW(output.c_str());
    EXPECT_EQ("данные  стали.dat\nЁлка\\\na\"b\nж€𝄞\n", lines);
}

// Standard output a pipe: the bytes as they are, a character cut between two
// writes included.
TEST(HostTerminal, PipeGetsTheUtf8Bytes)
{
    HANDLE reader, writer;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 1 << 16));
    HANDLE before = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, writer);
    std::string text = " Файл не записан: данные.dat (Access denied)\n\a";
    terminal_write(text.data(), 10);
    terminal_write(text.data() + 10, static_cast<int>(text.size()) - 10);
    SetStdHandle(STD_OUTPUT_HANDLE, before);
    CloseHandle(writer);
    EXPECT_EQ(text, read_all(reader));
    CloseHandle(reader);
}

TEST(HostTerminal, PipeAsInputGivesNoKey)
{
    HANDLE before = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE reader, writer;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    DWORD written = 0;
    WriteFile(writer, "y", 1, &written, nullptr);
    SetStdHandle(STD_INPUT_HANDLE, reader);
    char bytes[9] = "unread";
    EXPECT_EQ(0, terminal_read_key(bytes, sizeof bytes)) << "a pipe is no keyboard";
    SetStdHandle(STD_INPUT_HANDLE, before);
    CloseHandle(reader);
    CloseHandle(writer);
}

} // namespace
