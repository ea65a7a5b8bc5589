// Reads a program's standard output through a pipe as PowerShell 5.1 does,
// on a console put in a code page first. Usage: pipe_reader CODE_PAGE OUT
// PROGRAM [ARGS...]: the bytes into the file OUT, the program's exit status.
#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4 || !SetConsoleOutputCP(std::wcstoul(argv[1], nullptr, 10))) return 120;
    std::wstring command;
    for (int k = 3; k < argc; k++) command += std::wstring(k > 3 ? L" \"" : L"\"") + argv[k] + L"\"";
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE reader, writer;
    if (!CreatePipe(&reader, &writer, &inherited, 0)) return 121;
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = writer;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(argv[3], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child))
        return 122;
    CloseHandle(writer);
    HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    char buffer[4096];
    DWORD got = 0, written = 0;
    while (ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0) WriteFile(out, buffer, got, &written, nullptr);
    CloseHandle(out);
    DWORD status = 123;
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
}
