// The run sequence: command line, load and journal, graphics on, editing,
// save, graphics off, and the exit status; also how a run ends when the session
// stops it. An option before the file name runs a script's command instead.
#include "app/run.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/options.h"
#include "app/script.h"
#include "data/data_file.h"
#include "data/journal.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "editor/dialogs.h"
#include "editor/editor_loop.h"
#include "host/file.h"
#include "host/file_chooser.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "machine/charsets.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/graphics.h"
#include "machine/messages.h"
#include "screen/layout.h"

static const char* data_file_name; // the first argument, exactly as typed, or the file chosen
static std::string chosen_file;    // the name the desktop's file chooser gave

static const char* const usage = "\n\n ИСПОЛЬЗУЙТЕ :  vormix1    имя файла содержащего данные\n\a"_cp866;

// A gone run's values, when its journal was found: asked as the exit is.
static void offer_found_journal()
{
    if (!journal_found()) return;
    if (confirm_recovery_dialog(found_journal_changes(), found_journal_file_changed())) take_found_journal();
    else keep_found_journal();
}

// A file name as the screen shows it: in CP866, from the command line's
// character set.
static const char* shown_name(const char* name)
{
    static char shown[path_size + 8];
    int length = static_cast<int>(std::strlen(name));
    if (length >= static_cast<int>(sizeof shown)) {
        name += length - (sizeof shown - 1); // the end is what the box shows
        length = sizeof shown - 1;
    }
    cp866_shown(name, length, terminal_text_charset(), shown);
    return shown;
}

// The file's last component as typed, for the window's title: in UTF-8 from
// the command line's character set, a malformed byte or a control character
// as '?', so no title bar is handed text it cannot show.
static const char* title_name(const char* path)
{
    static char title[4 * 256 + 1];
    const char* name = path + leaf_of(path);
    std::size_t length = strnlen(name, 255), at = 0;
    terminal_charset charset = terminal_text_charset();
    if (charset != charset_utf8) {
        char cp866[256];
        int count = cp866_shown(name, static_cast<int>(length), charset, cp866);
        title[text_from_cp866(cp866, count, charset_utf8, title)] = 0;
        return title;
    }
    int n = 0;
    while (at < length) {
        std::size_t from = at;
        long c = utf8_next(name, length, &at);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
            title[n++] = '?';
        else for (std::size_t k = from; k < at; k++) title[n++] = name[k];
    }
    title[n] = 0;
    return title;
}

// From the answer yes nothing waits on the display until the file is saved:
// the values are in memory, and a stalled link cannot hold them. A file
// another program holds (on Windows, or at a network share's other end) is
// asked about, the editing guarded again, the values in the journal: the
// user may close that program and write again. The save's status.
static int save_edited_file()
{
    for (;;) {
        stop_guarding_edits();
        const char* reason = try_save_parameter_set(data_file_name);
        if (reason == nullptr) return 0;
        const char* held = data_file_held();
        bool again = false;
        if (held != nullptr) {
            resume_guarding_edits();
            again = retry_save_dialog(shown_name(held));
            stop_guarding_edits();
        }
        if (!again) return rescue_parameter_set(data_file_name, reason) & 0xFF;
    }
}

// A message of at most 40 characters in UTF-8, for the desktop's dialog, into text (128 bytes).
static const char* utf8_message(message_id id, char* text)
{
    const char* cp866 = message_text(id);
    text[text_from_cp866(cp866, static_cast<int>(strnlen(cp866, 40)), charset_utf8, text)] = 0;
    return text;
}

// No file named: at a terminal the usage, as always; started from a desktop's
// menu, where nobody would read it, the desktop's own file chooser, and where
// it has none the usage and how to open a file, in a box at the end. Whether
// a file (the one chosen) is to be edited.
static bool take_chosen_file(command_line* line)
{
    if (!terminal_absent()) {
        console_print(usage);
        return false;
    }
    char title[128], data_files[128], all_files[128];
    chooser_words words = {utf8_message(msg_chooser_title, title), utf8_message(msg_chooser_data_files, data_files),
                           utf8_message(msg_chooser_all_files, all_files)};
    chooser_answer answer = choose_file_to_open(words, &chosen_file);
    if (answer == file_chosen) {
        line->files.push_back(chosen_file.c_str());
        return true;
    }
    if (answer == no_chooser) {
        console_print(usage);
        console_print(message_text(msg_how_to_open));
        terminal_show_at_end();
    }
    return false; // cancelled: nothing to say
}

int run(int argc, char** argv)
{
    choose_message_language();
    command_line line = read_command_line(argc, argv);
    if (line.kind != command_edit) return run_script_command(line);
    if (line.files.empty() && !take_chosen_file(&line)) return 0;
    data_file_name = line.files[0];
    name_the_window(title_name(data_file_name));
    request_display(line.display);
    load_parameter_set(data_file_name);
    const char* target = data_file_target();
    take_back_start_on_ending(); // Ctrl+C before the window opens leaves no empty journal
    start_journal(data_file_name, target[0] != 0 ? target : data_file_name);
    prepare_rescue_directory();
    if (!start_graphics()) {
        abandon_journal(); // nothing was edited
        return 1;
    }
    draw_screen();
    offer_found_journal();
    editor_loop();
    int status = save_edited_file();
    if (status != 0) terminal_show_at_end();
    save_is_done(status);
    setactivepage(0);
    setvisualpage(0);
    closegraph();
    return status;
}

// A signal or a lost display while editing: the data file is left as it was
// and the values stay in the journal (or go to a rescue file), so that neither a half-edited file nor
// the edits are lost. Called from any thread; the window is left to the end
// of the process, as it may no longer answer.
void end_unsaved(const char* reason)
{
    freeze_parameter_set(false);
    rescue_parameter_set(data_file_name, reason);
    save_is_done(255); // the values are safe: a signal from here ends the run at once, box or not
    terminal_show_at_end();
    console_end_of_run(255); // a console that closes with the process, or none: where the values went stays readable
    std::_Exit(255);
}

// A crash while editing: the same rescue in a signal handler; the caller then
// lets the crash take its course.
void rescue_after_crash(const char* reason)
{
    freeze_parameter_set(true);
    rescue_parameter_set_in_handler(data_file_name, reason);
}
