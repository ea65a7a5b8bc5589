// The command line read into what the run is to do: the options, each one
// line of read_option, then the file names and how many each command takes.
#include "app/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/arguments.h"
#include "host/file.h"
#include "host/terminal.h"
#include "machine/messages.h"

// A whole match, so "--list=x" or "--lists" is not taken for "--list" and ends in read_option's
// refusal.
static bool is(const char* argument, const char* option)
{
    return std::strcmp(argument, option) == 0;
}

// Turns the line into command_wrong, which run_script_command reports with status 2. Only the
// pointers are kept, so both texts must live as long as the line does.
static void refuse(command_line* line, const char* argument, const char* why)
{
    if (line->kind == command_wrong) return; // the first fault is the one told
    line->kind = command_wrong;
    line->wrong = argument;
    line->why = why;
}

static void take_command(command_line* line, const char* argument, command_kind kind)
{
    if (line->kind == command_edit || line->kind == kind) line->kind = kind;
    else refuse(line, argument, message_text(msg_one_command));
}

// An option that takes a value: "--get PLACE" or "--get=PLACE". How many
// arguments it used.
static int take_request(command_line* line, int at, int argc, char** argv, const char* option, command_kind kind)
{
    const char* argument = argv[at];
    int length = static_cast<int>(std::strlen(option));
    take_command(line, argument, kind);
    if (argument[length] == '=') {
        line->requests.push_back(argument + length + 1);
        return 1;
    }
    if (at + 1 >= argc) {
        refuse(line, argument, message_text(msg_no_value));
        return 1;
    }
    line->requests.push_back(argv[at + 1]);
    return 2;
}

static bool names_option(const char* argument, const char* option)
{
    size_t length = std::strlen(option);
    // The prefix alone would let "--getx" through; the character after it must end the argument or
    // be the '=' that take_request looks for.
    return std::strncmp(argument, option, length) == 0 && (argument[length] == 0 || argument[length] == '=');
}

// One option at argv[at]; how many arguments it used.
static int read_option(command_line* line, int at, int argc, char** argv)
{
    const char* argument = argv[at];
    if (names_option(argument, "--get")) return take_request(line, at, argc, argv, "--get", command_get);
    if (names_option(argument, "--set")) return take_request(line, at, argc, argv, "--set", command_set);
    if (is(argument, "--list")) take_command(line, argument, command_list);
    else if (is(argument, "--diff")) take_command(line, argument, command_diff);
    else if (is(argument, "--check")) take_command(line, argument, command_check);
    else if (is(argument, "--help")) take_command(line, argument, command_help);
    else if (is(argument, "--version")) take_command(line, argument, command_version);
    else if (is(argument, "--tsv")) line->form = form_tsv;
    else if (is(argument, "--json")) line->form = form_json;
    else if (is(argument, "--shown")) line->shown = true;
    else if (is(argument, "--typed")) line->typed = true;
    else if (is(argument, "--help-lines")) line->help_lines = true;
    else if (is(argument, "--terminal")) line->terminal = true;
    else if (is(argument, "--wait")) line->wait = true;
    else if (is(argument, "--new")) line->new_file = true;
    else refuse(line, argument, message_text(msg_no_such_option));
    return 1;
}

// How many file names each command takes, and which options go with it.
static void check_files(command_line* line)
{
    if (line->kind == command_wrong) return;
    int files = static_cast<int>(line->files.size());
    bool formatted = line->form != form_text || line->shown || line->typed || line->help_lines;
    if (line->terminal && !terminal_editing_offered()) {
        refuse(line, "--terminal", message_text(msg_terminal_not_here));
        return;
    }
    if (line->terminal && line->kind != command_edit) {
        refuse(line, "--terminal", message_text(msg_terminal_only_edit));
        return;
    }
    if (line->wait && line->kind != command_set) {
        refuse(line, "--wait", message_text(msg_only_with_set));
        return;
    }
    if (line->new_file && line->kind != command_set) {
        refuse(line, "--new", message_text(msg_only_with_set));
        return;
    }
    switch (line->kind) {
    case command_edit:
        if (formatted) refuse(line, "", message_text(msg_forms_only_output));
        return; // a file, or none for the usage message; more are ignored, as always
    case command_help:
    case command_version:
        if (files != 0 || formatted) refuse(line, "", message_text(msg_alone));
        return;
    case command_diff:
        if (files != 2) refuse(line, "", message_text(msg_diff_two_files));
        else if (line->help_lines) refuse(line, "--help-lines", message_text(msg_help_lines_only));
        return;
    case command_set:
    case command_check:
        if (formatted) refuse(line, "", message_text(msg_forms_only_output));
        [[fallthrough]];
    default:
        if (files != 1) refuse(line, "", message_text(msg_one_file_name));
    }
}

// The display the editor opens: --terminal or VORMIX1_DISPLAY=terminal the
// terminal, VORMIX1_DISPLAY=window the window alone, else the window first
// (VORMIX1_DISPLAY=sdl: SDL's, on X too); VORMIX1_TERMINAL=text the
// terminal's text screen even where it shows pictures.
static display_request requested_display(bool terminal_option)
{
    const char* display = std::getenv("VORMIX1_DISPLAY");
    const char* terminal = std::getenv("VORMIX1_TERMINAL");
    bool named_terminal = display != nullptr && std::strcmp(display, "terminal") == 0;
    bool named_window = display != nullptr && std::strcmp(display, "window") == 0;
    display_choice choice = terminal_option || named_terminal ? display_terminal
                            : named_window                    ? display_window
                                                              : display_either;
    bool sdl = display != nullptr && std::strcmp(display, "sdl") == 0;
    return {choice, terminal != nullptr && std::strcmp(terminal, "text") == 0, sdl};
}

command_line read_command_line(int argc, char** argv)
{
    command_line line = {command_edit, {}, {}, form_text, false, false, false, false, false, nullptr, nullptr};
    int at = 1;
    bool options_ended = false;
    while (at < argc && !options_ended && std::strncmp(argv[at], "--", 2) == 0) {
        options_ended = is(argv[at], "--");
        at += options_ended ? 1 : read_option(&line, at, argc, argv);
    }
    for (; at < argc; at++) line.files.push_back(argv[at]);
    line.display = requested_display(line.terminal);
    check_files(&line);
    // Someone asking for help the usual way would get a new file named -h;
    // a file of that name that is there is still the one to edit. A name the
    // system cannot hold (Windows takes no '?') names no file either.
    file_status status;
    int absent = line.files.empty() ? 0 : look_at(line.files[0], &status);
    if (line.kind == command_edit && !options_ended && !line.files.empty() && asks_for_help(line.files[0]) &&
        (absent == ENOENT || absent == EINVAL))
        line.kind = command_help_hint;
    return line;
}
