// The editor as a program of its own beside the command that runs scripts
// (Linux): the command, which links no display library, hands an editing run
// over to it in the same process.
#pragma once

// Replaces this process by the editor program with these arguments and the
// environment as they are: the same pid, signals, streams and exit status.
// The editor is found from this program's own file, never from PATH, the
// working folder or the environment: beside it (a build folder), else in
// ../lib/vormix1/ (the package's place). Returns only when it cannot be
// started, having said why on standard error; the run's status then.
int run_editor_program(char** argv);
