// The host's terminal, in its own bytes: standard output written unbuffered,
// one key read without echo, sleeping. The machine's text console
// (machine/console.h) is shown on it.
#pragma once

// To standard output as they are; false when not all of them went out (a
// closed pipe, a full disk, an output closed at the start).
bool terminal_write(const char* bytes, int length);
void terminal_write_error(const char* bytes, int length); // to standard error as they are
// true when an ending begins (host/ending.cpp): from here no write waits for
// ever on a terminal that stopped reading; they all wait a few seconds in
// all, then what is left of the terminal's output is given up. false when
// the editing goes on again. Async-signal-safe.
void terminal_writes_bounded(bool ending);

// The character set of the text the terminal takes and the command line
// gives: the user's locale's on POSIX (UTF-8 where it names none of the
// others), UTF-8 on Windows, whose consoles get it as UTF-16.
enum terminal_charset { charset_utf8, charset_koi8r, charset_cp1251, charset_cp866 };
terminal_charset terminal_text_charset();
// One key's bytes from standard input, without echo, NUL-terminated into bytes
// (size > 1); their count, 0 when none can be read (not a terminal, or ended).
int terminal_read_key(char* bytes, int size);
void terminal_sleep(int milliseconds);
// At the program's start: a standard stream that is closed would hand its
// number to the first file opened, and the console text would land in it;
// each closed one is opened on /dev/null instead, and a closed standard
// output is remembered, so that what is written to it is not taken as read.
// The way for the ending's bounded writes is made ready too.
void keep_standard_streams_open();
// At the run's end: where the console goes away with the process (on Windows,
// started from Explorer), what was written to it is shown until the user has
// read it; elsewhere nothing to do.
void terminal_end_of_run();
// The run did not save: what the console was given is shown at its end in a
// message box as well wherever a console may close with the run (on Windows
// any console: a double-clicked batch file's closes at once); elsewhere a
// terminal keeps it, and nothing is to do.
void terminal_show_at_end();
// After terminal_show_at_end: no terminal keeps what the console was given
// (POSIX: none of standard input, output and error is one, nor was one at
// the program's start, as when started from a desktop menu: a terminal that
// hung up since was seen), so the window's side is to show it in a box; always
// false on Windows, whose box is shown by terminal_end_of_run.
bool terminal_unseen();
// No terminal shows what the program writes: started from a desktop's menu or
// file manager (POSIX: none of standard input, output and error is a
// terminal; Windows: the console is the process's own, made for it by Explorer).
bool terminal_absent();
// Whether this system's program can edit in a terminal (--terminal): POSIX's
// can; Windows' edits in its window only.
bool terminal_editing_offered();

// ---- The terminal as the editor's screen ---------------------------------------------
// On Windows only terminal_give_back, which has nothing to give back there.

bool terminal_is_interactive();               // standard input and output are both a terminal
// The keys raw (no echo, no line editing, Ctrl+S, Ctrl+Z and Enter's CR as
// keys; Ctrl+C and Ctrl+\ still end the session as signals); nothing written,
// as a terminal that does not read would hold the write. leave (kept,
// NUL-terminated) goes out when the terminal is given back. False, nothing
// changed, when standard input is no terminal.
bool terminal_take(const char* leave);
// While taken: leave (kept, NUL-terminated) from here instead, as what the
// screen shows needs more to be given back. From the thread that took it.
void terminal_change_leave(const char* leave);
// What the terminal sent within timeout_ms (-1: however long it takes) into
// bytes: their count, 0 when nothing came, -1 when the terminal has gone.
int terminal_read(char* bytes, int size, int timeout_ms);
// The terminal's size in cells, and in pixels where the system knows it (else 0).
bool terminal_size(int* columns, int* rows, int* width_px, int* height_px);
bool terminal_resized();                      // the size changed since the last call
// The terminal as it was before terminal_take: leave written, the modes put
// back. Once; async-signal-safe, so a crash or a rescue can call it.
void terminal_give_back();
// Ctrl+Z: the terminal given back, the job stopped as the shell's Ctrl+Z
// stops one; once continued in front (fg), the terminal taken again from the
// modes it has then, enter written. False when it was not taken again: an
// ending signal came meanwhile (the run is ending and the terminal is no
// longer to be touched), or it was not taken.
bool terminal_suspend(const char* enter);
