// The desktop's own dialog for opening a file, for a run started with no file
// and no terminal (from a menu): the name the user picks, or why there is none.
#pragma once

#include <string>

enum chooser_answer {
    file_chosen,      // *name is the file picked
    nothing_chosen,   // the user cancelled
    no_chooser,       // no dialog could be shown (no portal, no zenity or kdialog, no display)
};

// The dialog's own words, in UTF-8, in the language of the program's messages.
struct chooser_words {
    const char* title;      // the dialog's title
    const char* data_files; // the filter of *.dat
    const char* all_files;  // the filter of every file
};

// Shows the dialog and waits for the user, however long it takes; the name as
// the command line would carry it (POSIX: the path's bytes; Windows: UTF-8).
chooser_answer choose_file_to_open(const chooser_words& words, std::string* name);

// A file: URI's local path (file:///a%20b -> /a b, file://localhost/a -> /a);
// false for another scheme, another host, a bad %-escape or one that makes a NUL.
bool path_of_file_uri(const char* uri, std::string* path);
