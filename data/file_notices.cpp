// The data file's console notices, in CP866: what the load found and what
// the save will do of it, what the save did, and where the values went when
// it could not write them; names and reasons with their control bytes escaped.
#include "data/file_notices.h"

#include <cstdio>
#include <cstring>

#include "host/file.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/messages.h"

static const char* announced_backup = "";    // the .bak the load's notices name
static char console_text[160];               // the middle of a notice being composed
static char reason_text[200];                // why a call failed, in CP866
static char rescue_failure_text[200];        // why the rescue file failed, in CP866
static bool script_load;                     // a script's: no journal to keep unsaved values in
static bool reading_only;                    // a script's that writes nothing
static bool missing_is_new = true;           // a missing file is told as new, the save makes it

void load_for_script(bool reads_only, bool new_file)
{
    script_load = true;
    reading_only = reads_only;
    missing_is_new = new_file;
}

void note_backup_to_announce(const char* name)
{
    announced_backup = name;
}

// The host's words for error (UTF-8) as CP866 into text; a character the code
// page lacks shows as '?'.
static const char* reason_of(int error, char* text, int size)
{
    const char* words = error_text(error);
    std::size_t length = std::strlen(words), at = 0;
    int out = 0;
    while (at < length && out < size - 1) {
        long c = utf8_next(words, length, &at);
        int b = c <= 0 ? -1 : cp866_from_unicode(static_cast<char32_t>(c));
        text[out++] = static_cast<char>(b < 0 ? '?' : b);
    }
    text[out] = 0;
    return text;
}

const char* reason_of(int error)
{
    return reason_of(error, reason_text, sizeof reason_text);
}
// The texts are CP866; a name or a reason goes out with its control bytes
// escaped, so that none can drive the terminal.

static void print_reason(const char* reason)
{
    char escaped[4 * 63 + 1];
    for (int length = static_cast<int>(std::strlen(reason)); length > 0;) {
        int piece = length < 63 ? length : 63;
        escaped[escape_control_bytes(reason, piece, escaped)] = 0;
        console_print(escaped);
        reason += piece;
        length -= piece;
    }
}

// before, the name, after.
static void print_notice(const char* before, const char* file_name, const char* after)
{
    console_print(before);
    console_print_name(file_name);
    console_print(after);
}

// The notices before graphics each stay 2 s on the screen. Each says what
// the load found, and what the save will do of it only where one follows.
void announce_new_file(const char* file_name)
{
    if (!missing_is_new) return; // the caller refuses it, in its own words
    print_notice(" Новый файл: "_cp866, file_name, "\n\a\a");
    console_wait(2000);
}

// The end of a notice: where the save keeps the file as it is, if one follows.
static void announce_backup_to_come(const char* before)
{
    if (!reading_only) print_notice(before, announced_backup, "");
    console_print("\n\a");
    console_wait(2000);
}

void announce_unreadable(const char* file_name, const char* reason)
{
    print_notice(message_text(msg_file), file_name, message_text(msg_unreadable));
    print_reason(reason);
    console_print(")");
    announce_backup_to_come(message_text(msg_all_zero_kept_as));
}

void announce_refused(const char* file_name, const char* refusal)
{
    print_notice(message_text(msg_file), file_name, reading_only ? message_text(msg_not_read) : message_text(msg_will_not_be_written));
    print_reason(refusal);
    console_print(reading_only ? ")\n\a" : message_text(msg_values_to_separate_file));
    console_wait(2000);
}

void announce_unwritable(const char* file_name, const char* reason)
{
    if (script_load) return; // no journal; a save that fails says itself where the values went
    print_notice(message_text(msg_file), file_name, message_text(msg_not_writable_now));
    print_reason(reason);
    console_print(message_text(msg_values_stay_in_journal));
    console_wait(2000);
}

void announce_edited_elsewhere(const char* file_name)
{
    print_notice(message_text(msg_file), file_name, message_text(msg_edited_elsewhere));
    console_wait(2000);
}

void announce_incomplete_file(const char* file_name, int numbers)
{
    std::snprintf(console_text, sizeof console_text, message_text(msg_incomplete), numbers);
    print_notice(message_text(msg_file), file_name, console_text);
    announce_backup_to_come(message_text(msg_old_file_kept_as));
}

void announce_extra_text(const char* file_name)
{
    print_notice(message_text(msg_file), file_name, message_text(msg_text_after_last));
    announce_backup_to_come(message_text(msg_old_file_kept_as));
}

void announce_wrapped_integers(const char* file_name, int count, int position, int row, int value)
{
    std::snprintf(console_text, sizeof console_text, message_text(msg_wrapped_integers), count, position, row, value);
    print_notice(message_text(msg_file), file_name, console_text);
    console_wait(2000);
}

void announce_unlocked(const char* file_name, const char* reason)
{
    if (reading_only) return; // it writes nothing another editor could lose
    print_notice(message_text(msg_file), file_name, message_text(msg_not_locked));
    print_reason(reason);
    console_print(message_text(msg_other_editor_unseen));
    console_wait(2000);
}

// The save's notices come after graphics has closed.
void announce_changed(const char* file_name, bool appeared, const char* backup_path)
{
    if (appeared)
        print_notice(message_text(msg_file), file_name, message_text(msg_appeared_kept_as));
    else
        print_notice(message_text(msg_file), file_name, message_text(msg_changed_kept_as));
    print_notice("", backup_path, "\n\a");
}

void announce_recreated(const char* file_name)
{
    print_notice(message_text(msg_file), file_name, message_text(msg_recreated));
}

void announce_backup_made(const char* backup_path)
{
    print_notice(message_text(msg_old_file_saved_as), backup_path, "\n\a");
}

// rescue_failure: why the rescue file could not be written, or null. Makes
// async-signal-safe calls only, for the rescue of a crash.
static void announce(const char* file_name, const char* reason, const char* rescue_failure, const char* rescue_name)
{
    print_notice(message_text(msg_file_not_written), file_name, " (");
    print_reason(reason);
    console_print(")\n");
    if (rescue_failure == nullptr) {
        print_notice(message_text(msg_values_saved_in), rescue_name, "\n\a");
    } else {
        console_print(message_text(msg_values_not_saved));
        print_reason(rescue_failure);
        console_print("\n\a");
    }
}

void announce_unsaved(const char* file_name, const char* reason, int rescue_error, const char* rescue_name)
{
    const char* failure = rescue_error == 0 ? nullptr : reason_of(rescue_error, rescue_failure_text, sizeof rescue_failure_text);
    announce(file_name, reason, failure, rescue_name);
}

void announce_values(const char* text)
{
    console_print(message_text(msg_values_as_file));
    console_print(text);
    console_print("\a");
}

// The system's text may be translated and take locks; the constant name does neither.
void announce_unsaved_in_handler(const char* file_name, const char* reason, int rescue_error,
                                 const char* rescue_name)
{
    announce(file_name, reason, rescue_error == 0 ? nullptr : error_name(rescue_error), rescue_name);
}
