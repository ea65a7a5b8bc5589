// The machine's text console, the DOS text mode before graphics starts and
// after it failed or closed: CP866 text out, where the usage line and the data
// file's notices go. The back end shows it on the terminal or records it.
#pragma once

// The output, the waits and the beep go through the back ends: machine/bios.cpp
// defines them; the escape and the scripts' mode are machine/console.cpp's.

void console_print(const char* text);         // CP866 text to standard output (as UTF-8), flushed
void console_print_name(const char* name);    // a file name as typed, its control bytes escaped
// Bytes 0x00-0x1F and 0x7F as a backslash and three octal digits (ESC as \033),
// the others unchanged, into escaped (room for 4 * length); its length.
int escape_control_bytes(const char* text, int length, char* escaped);
void console_wait(int milliseconds);          // the DOS delay()
// The speaker's beep, in text mode or graphics: the window's bell (the
// terminal's where it shows the page).
void console_bell();
// At the run's end, the values safe and status the run's: where no terminal
// keeps what the console was given, a run that did not save shows it in a box.
void console_end_of_run(int status);

// For the options a script runs, from this call on: no waits, and the back end
// that shows the console on the host's terminal sends its text to the error
// stream in the terminal's character set, without BEL, since a script's error
// stream is often a log.
void console_for_scripts();
bool console_scripted();
