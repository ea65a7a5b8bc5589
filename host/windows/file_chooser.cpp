// The file chooser on Windows: the common Open dialog (comdlg32), the name
// picked handed on in UTF-8 as the command line carries it.
#include "host/file_chooser.h"

#include <windows.h>

#include <commdlg.h>

#include <cstring>
#include <string>

#include "host/windows/wide.h"

static wchar_t chosen[wide_path_size]; // the dialog's answer
static wchar_t title[128];             // the dialog's title
static wchar_t filter[256];            // pairs of a name and its pattern, each ending in 0, a 0 after the last

// text (UTF-8) and a 0 into wide (size units) at *at; false where it does not fit.
static bool put_wide(const char* text, wchar_t* wide, int size, int* at)
{
    int length = static_cast<int>(std::strlen(text));
    int units = length == 0 ? 0 : wide_from_utf8(text, length, wide + *at, size - *at - 1);
    if (units < 0) return false;
    *at += units;
    wide[(*at)++] = 0;
    return true;
}

// The filter string the dialog takes: each name with its pattern.
static bool make_filter(const chooser_words& words)
{
    constexpr int size = sizeof filter / sizeof filter[0] - 1; // the last 0 always has room
    std::string all = std::string(words.all_files) + " (*.*)";
    int at = 0;
    bool fits = put_wide(words.data_files, filter, size, &at) && put_wide("*.dat", filter, size, &at) &&
                put_wide(all.c_str(), filter, size, &at) && put_wide("*.*", filter, size, &at);
    filter[at] = 0;
    return fits;
}

chooser_answer choose_file_to_open(const chooser_words& words, std::string* name)
{
    chosen[0] = 0;
    int at = 0;
    if (!make_filter(words) || !put_wide(words.title, title, sizeof title / sizeof title[0], &at)) return no_chooser;
    OPENFILENAMEW dialog = {
        .lStructSize = sizeof(OPENFILENAMEW),
        .lpstrFilter = filter,
        .lpstrFile = chosen,
        .nMaxFile = sizeof chosen / sizeof chosen[0],
        .lpstrTitle = title,
        .Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY,
    };
    if (!GetOpenFileNameW(&dialog)) return CommDlgExtendedError() == 0 ? nothing_chosen : no_chooser;
    int units = static_cast<int>(wcslen(chosen));
    name->assign(static_cast<size_t>(units) * 3, '\0');
    int bytes = utf8_from_wide(chosen, units, name->data(), static_cast<int>(name->size()));
    if (bytes <= 0) return no_chooser;
    name->resize(static_cast<size_t>(bytes));
    return file_chosen;
}
