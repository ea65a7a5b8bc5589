// A helper of wine_e2e.py: posts WM_QUIT to the thread of vormix1's window,
// as a program that ends another by its message queue does. Status 1 when no
// such window is open or the message cannot be posted.
#include <windows.h>

int main()
{
    HWND window = FindWindowW(L"vormix1", nullptr);
    if (window == nullptr) return 1;
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    return thread != 0 && PostThreadMessageW(thread, WM_QUIT, 0, 0) ? 0 : 1;
}
