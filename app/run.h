// The program's run, straight through once: command line, load, graphics,
// editing, save, exit status.
#pragma once

int run(int argc, char** argv); // the process's exit status
