// The command line: the data file to edit, as it has always been, or an option
// before the file names that does a script's work without the window.
#pragma once

#include <vector>

#include "machine/graphics.h"

enum command_kind {
    command_edit,    // the editor on files[0]; no file: the usage message
    command_list,    // every parameter of files[0]
    command_get,     // the parameters of requests, of files[0]
    command_set,     // the PLACE=TEXT of requests into files[0], saved (missing: only with --new)
    command_diff,    // the parameters whose values differ between files[0] and files[1]
    command_check,   // files[0]'s load notices, status 0 only when it reads whole and clean
    command_help,
    command_help_hint, // -h, -? (/? on Windows) where no file has that name: where the help is
    command_version,
    command_wrong,   // not understood: wrong says which argument, why says why (CP866)
};

enum output_form { form_text, form_tsv, form_json };

struct command_line {
    command_kind kind;                   // what to do
    std::vector<const char*> files;      // the file names after the options, exactly as typed
    std::vector<const char*> requests;   // each --get PLACE or --set PLACE=TEXT, in order
    output_form form;                    // --tsv, --json, else text for a person
    bool shown;                          // --shown: the values as the value bar shows them too
    bool typed;                          // --typed: a text that --set takes back bit for bit, too
    bool help_lines;                     // --help-lines: the four help lines too
    bool terminal;                       // --terminal: the editor in the terminal, whatever the display
    bool wait;                           // --wait: a set waits for an editor of the file to end
    const char* wrong;                   // the argument not understood, or nullptr
    const char* why;                     // why, in CP866
    bool new_file = false;               // --new: --set makes a missing file, from zeros
    display_request display = {};        // the editor's: --terminal, VORMIX1_DISPLAY, VORMIX1_TERMINAL
};

// An option is an argument that starts with two dashes; the first that does
// not, or the one after "--", is the first file name.
command_line read_command_line(int argc, char** argv);
