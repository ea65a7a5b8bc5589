// A helper of wine_e2e.py: starts a program as Explorer does (no console of
// its own to pass on, no standard handles), and says "shown", a line on
// standard output, once the program's window is up. Usage: explorer_start
// PROGRAM [ARGS...]; the program's exit status, 120 and up when it could not
// be started or showed no window.
#include <windows.h>

#include <cstring>
#include <string>

static DWORD child_id; // the started program's process

static BOOL CALLBACK find_child_window(HWND window, LPARAM found)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != child_id || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

static HANDLE output; // this helper's standard output

static void say(const char* line)
{
    DWORD written = 0;
    WriteFile(output, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 120;
    std::wstring command;
    for (int k = 1; k < argc; k++) command += std::wstring(k > 1 ? L" \"" : L"\"") + argv[k] + L"\"";
    // Explorer has no console and no standard handles, and Wine would pass ours on.
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) SetStdHandle(which, nullptr);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES; // none
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child))
        return 121;
    child_id = child.dwProcessId;
    bool found = false;
    for (int k = 0; k < 600 && !found && WaitForSingleObject(child.hProcess, 100) == WAIT_TIMEOUT; k++)
        EnumWindows(find_child_window, reinterpret_cast<LPARAM>(&found));
    if (!found) return 122;
    say("shown\n");
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 123;
    GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
}
