// The program's own messages in each language it speaks: the scripts' refusals
// and notices, the load's, save's and journal's console notices, --help. The
// screen's texts, the usage line and the new file's notice are not here: they
// are Russian in every locale, as the program has always shown them.
#pragma once

enum message_id {
    // The command line
    msg_one_command,          // two commands at once
    msg_no_value,             // an option without its value
    msg_no_such_option,
    msg_terminal_only_edit,
    msg_only_with_set,
    msg_forms_only_output,
    msg_alone,                // --help, --version with something else
    msg_diff_two_files,
    msg_help_lines_only,
    msg_one_file_name,
    msg_see_help,             // the line after a refusal
    msg_output_lost,
    msg_help_hint,            // -h where no file has that name
    msg_help_head,            // the help's first line and the blank one after it
    msg_help_edit_window,     // how to edit where only the window edits (Windows)
    msg_help_edit_terminal,   // how to edit where the terminal can too
    msg_help,                 // the rest
    msg_terminal_not_here,    // --terminal where the terminal cannot edit
    // Finding a parameter
    msg_place,                // "Place": before a place as typed
    msg_no_such_number,
    msg_no_such_place,
    msg_place_empty,
    msg_parameter,            // "Parameter": before a name as typed
    msg_not_found,
    msg_similar,              // before the nearest names
    msg_name,                 // "Name": before a name several parameters share
    msg_name_shared,          // %s: their places
    // The texts of --set
    msg_need_place_text,
    msg_text_for,             // %s: the place
    msg_too_long,
    msg_not_a_number_character,
    msg_exponent_first,
    msg_second_exponent,
    msg_misplaced_minus,
    msg_second_point,
    msg_point_in_exponent,
    msg_exponent_too_large,
    msg_empty_text,
    msg_integer_range,
    msg_missing_value,        // a value one file of --diff lacks
    // Files for the scripts
    msg_no_such_file,
    msg_new_with_option,
    msg_file,                 // " File " before a name; the notices' common start
    msg_in_editor,
    msg_editor_process,       // %ld: the process
    msg_set_not_written_editor,
    msg_sets_hold_file,       // %d: seconds
    msg_beyond_double,        // %d count, %d position, %s place
    msg_file_empty,
    // The load's and the save's notices
    msg_unreadable,
    msg_all_zero_kept_as,
    msg_not_read,
    msg_will_not_be_written,
    msg_values_to_separate_file,
    msg_not_writable_now,
    msg_values_stay_in_journal,
    msg_edited_elsewhere,
    msg_incomplete,           // %d: the numbers read
    msg_old_file_kept_as,
    msg_text_after_last,
    msg_wrapped_integers,     // %d count, %d position, %d row, %d value
    msg_not_locked,
    msg_other_editor_unseen,
    msg_appeared_kept_as,
    msg_changed_kept_as,
    msg_recreated,
    msg_old_file_saved_as,
    msg_file_not_written,
    msg_values_saved_in,
    msg_values_not_saved,
    msg_values_as_file,
    msg_kind_directory,
    msg_kind_pipe,
    msg_kind_character_device,
    msg_kind_block_device,
    msg_kind_socket,
    msg_kind_link,
    msg_kind_special,
    msg_not_regular,
    // The journal
    msg_journal_lines_spoiled,
    msg_journal_file_values_instead,
    msg_journal_unsaved_in,
    msg_journal_kept_as,
    msg_journal_unreadable_kept_as,
    msg_journal_file_changed,  // %d: the values typed in that run
    msg_journal_nowhere,
    msg_journal_left_in,
    msg_journal_stays_in,
    msg_journal_offered_next,
    // The display
    msg_how_to_open,
    msg_chooser_title,        // the desktop's file chooser: its title and its filters
    msg_chooser_data_files,
    msg_chooser_all_files,
    msg_no_graphics_error,
    msg_invalid_mode,
    msg_window_not_opened,
    msg_graphics_error,
    msg_no_display_headless,
    msg_no_display_nor_terminal,
    msg_display_lost,
    msg_display_not_answering,
    msg_no_display_for_window,
    msg_terminal_closed,
    msg_no_terminal,
    msg_window_no_messages,
    msg_terminal_too_small,   // %d x %d needed, %d x %d now
    msg_no_picture,           // %d x %d pixels needed, %d x %d the terminal's
    msg_dumb_terminal,
    message_count
};

enum message_language { language_russian, language_english };

void choose_message_language(); // from the environment, once at the start

// The message's text (CP866) in the language chosen; Russian until one is.
const char* message_text(message_id id);

// ---- For tests ----------------------------------------------------------------------------------

// English for an English locale ("en", "en_GB.UTF-8"), Russian for any other
// and for none: the first of LC_ALL, LC_MESSAGES, LANG that is set and not
// empty decides, as it does for the C library's messages.
message_language language_of_locale(const char* lc_all, const char* lc_messages, const char* lang);
void set_message_language(message_language language);
const char* message_in(message_language language, message_id id);
