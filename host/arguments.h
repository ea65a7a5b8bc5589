// The command line as the program takes it: every argument as UTF-8, the
// file name exactly as the user typed it, whatever characters it holds.
#pragma once

// At the program's start, before the arguments are read: where the system
// hands main something else (Windows gives main the ANSI code page's text),
// argc and argv are replaced by the UTF-8 arguments.
void host_arguments(int* argc, char*** argv);
// Whether an argument is the system's usual request for help: -h and -?, and
// /? on Windows.
bool asks_for_help(const char* argument);
