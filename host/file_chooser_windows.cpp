// The file chooser on Windows: the common Open dialog (comdlg32), the name
// picked handed on in UTF-8 as the command line carries it.
#include "host/file_chooser.h"

#include <windows.h>

#include <commdlg.h>

#include "host/wide_windows.h"

static wchar_t chosen[wide_path_size]; // the dialog's answer

chooser_answer choose_file_to_open(std::string* name)
{
    chosen[0] = 0;
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = L"Файлы данных (*.dat)\0*.dat\0Все файлы (*.*)\0*.*\0";
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = sizeof chosen / sizeof chosen[0];
    dialog.lpstrTitle = L"vormix1: файл данных";
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog)) return CommDlgExtendedError() == 0 ? nothing_chosen : no_chooser;
    int units = static_cast<int>(wcslen(chosen));
    name->assign(static_cast<size_t>(units) * 3, '\0');
    int bytes = utf8_from_wide(chosen, units, name->data(), static_cast<int>(name->size()));
    if (bytes <= 0) return no_chooser;
    name->resize(static_cast<size_t>(bytes));
    return file_chosen;
}
