// The command line on Windows: the wide command line (GetCommandLineW, split
// by CommandLineToArgvW as the C library splits it) as UTF-8, since main's
// narrow arguments lose every character the ANSI code page lacks.
#include "host/arguments.h"

#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/windows/wide.h"

static std::vector<std::string> argument_texts; // the arguments as UTF-8
static std::vector<char*> argument_pointers;    // argv of them, ending in nullptr

static std::string utf8_of(const wchar_t* wide)
{
    int units = static_cast<int>(std::wcslen(wide));
    std::string text(static_cast<size_t>(units) * 3, '\0');
    int bytes = utf8_from_wide(wide, units, text.data(), static_cast<int>(text.size()));
    text.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
    return text;
}

void host_arguments(int* argc, char*** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return;
    argument_texts.clear();
    for (int k = 0; k < count; k++) argument_texts.push_back(utf8_of(wide[k]));
    LocalFree(wide);
    argument_pointers.clear();
    for (std::string& text : argument_texts) argument_pointers.push_back(text.data());
    argument_pointers.push_back(nullptr);
    *argc = count;
    *argv = argument_pointers.data();
}

bool asks_for_help(const char* argument)
{
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "-?") == 0 || std::strcmp(argument, "/?") == 0;
}
