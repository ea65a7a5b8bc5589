// Another program holding a file, for the sessions under Wine: as a
// spreadsheet keeps its file open, hold_file PATH opens PATH sharing reading
// and writing but not its deletion or renaming, says "held" on its standard
// output and keeps it until its standard input ends. Status 1: not opened.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("not held: error %lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    DWORD got = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
    return 0;
}
