// The catalogue of the program's own messages: one table per language, in the
// order of message_id, and the language the environment asks for.
#include "machine/messages.h"

#include <cstdlib>
#include <cstring>

#include "machine/cp866.h"

// Holds the wording of the program's messages in Russian and English and hands out the one that
// fits the user's language. Each table is an array indexed directly by message_id, so a lookup is
// a single array access with no search, and in_order proves at build time that both tables line up
// with the ids. The language is one file-wide variable: it starts as Russian,
// choose_message_language sets it from the environment and set_message_language sets it outright.
// message_text reads that variable and passes it to message_in, which serves either language
// without touching it.
struct message_entry {
    // Lookup never reads this field; it exists for in_order. Without it, an entry added in the
    // wrong row would still compile and every message after it would come out under its
    // neighbour's id.
    message_id id;    // checked against the entry's place when the program is built
    // The tables are constexpr, so this has to point at storage that lasts for the whole program.
    // Callers may keep the pointer as long as they like and must not free it or write through it.
    const char* text; // CP866
};

// Many entries are pieces of a sentence, and their outer spaces, colons and brackets are part of
// the text: msg_will_not_be_written opens a bracket that msg_values_to_separate_file closes, with
// room for a reason between them. A suffix _cp866 after several adjacent literals applies to the
// whole joined string, so it is written once, after the last. The limits are spelled out as plain
// text: columns of 60, 60, 30 and 17 rows make the 167 numbers, and a change to one of them has to
// be made in several entries here and again in the English table.
static constexpr message_entry russian[] = {
    {msg_one_command, "одна команда за раз"_cp866},
    {msg_no_value, "нет значения после опции"_cp866},
    {msg_no_such_option, "нет такой опции (файл с таким именем: vormix1 -- ИМЯ или ./ИМЯ)"_cp866},
    {msg_terminal_only_edit, "только для редактирования"_cp866},
    {msg_only_with_set, "только с --set"_cp866},
    {msg_forms_only_output, "--tsv, --json, --shown, --typed и --help-lines - только с --list, --get, --diff"_cp866},
    {msg_alone, "эта опция - без других и без файла"_cp866},
    {msg_diff_two_files, "--diff сравнивает два файла"_cp866},
    {msg_help_lines_only, "только с --list и --get"_cp866},
    {msg_one_file_name, "нужно одно имя файла"_cp866},
    {msg_see_help, "\n vormix1 --help - все опции\n"_cp866},
    {msg_output_lost, " vormix1: вывод не записан\n"_cp866},
    {msg_help_hint, "Все опции и примеры: vormix1 --help\n"_cp866},
    {msg_help_head,
     "vormix1 - редактор файла данных расчета (167 чисел)\n"
     "\n"_cp866},
    {msg_help_edit_window, "  vormix1 ФАЙЛ                   редактировать файл в окне\n"_cp866},
    {msg_help_edit_terminal,
     "  vormix1 ФАЙЛ                   редактировать файл в окне (без дисплея - в терминале)\n"
     "  vormix1 --terminal ФАЙЛ        редактировать файл в терминале\n"_cp866},
    {msg_help,
     "  vormix1 --list ФАЙЛ            все параметры: место, номер, имя, значение\n"
     "  vormix1 --get МЕСТО ФАЙЛ       значение параметра (--get можно повторять)\n"
     "  vormix1 --set МЕСТО=ЧИСЛО ФАЙЛ записать значение, как при вводе в окне\n"
     "                                 (--set можно повторять; один текст не принят -\n"
     "                                 файл не меняется; файла нет - отказ;\n"
     "                                 файл открыт в редакторе - отказ, --wait -\n"
     "                                 дождаться его закрытия)\n"
     "  vormix1 --set ... --new ФАЙЛ   то же; файла нет - новый, из нулей\n"
     "  vormix1 --diff ФАЙЛ1 ФАЙЛ2     параметры, значения которых различаются\n"
     "                                 (и числа, которые есть лишь в одном из файлов)\n"
     "  vormix1 --check ФАЙЛ           прочитается ли файл целиком и без замечаний\n"
     "  vormix1 --help | --version\n"
     "  vormix1 -- ФАЙЛ                файл, имя которого начинается с --\n"
     "\n"
     "МЕСТО: столбец.строка (2.3), номер в файле (#63) или имя параметра:\n"
     "строчные и прописные буквы не различаются, пробелы подряд - как один,\n"
     "латинские буквы, которые шрифт экрана рисует как русские (B E H K M O X\n"
     "a c e o x), - как русские; для неизвестного имени названы похожие.\n"
     "ЧИСЛО: как в поле ввода: цифры, '-', '.' (или ','), E (e, Е, е), не длиннее\n"
     "37 знаков.\n"
     "\n"
     "Вывод --list, --get, --diff: --tsv (таблица с табуляциями и строкой заголовка),\n"
     "--json; --shown - также значение, как его показывает строка ЗНАЧЕНИЕ;\n"
     "--typed - также текст, который --set (и поле ввода) превращает ровно в это\n"
     "значение: 20 цифр файла, введенные заново, могут дать другое число;\n"
     "--help-lines - также четыре строки подсказки (--list, --get).\n"
     "\n"
     "Сообщения - по-английски, если локаль английская (LC_ALL, LC_MESSAGES, LANG:\n"
     "en_...), иначе по-русски; экран и его тексты - всегда по-русски.\n"
     "\n"
     "Коды завершения: 0 - готово (--diff: файлы равны; --check: файл в порядке);\n"
     "1 - --diff: есть различия, --check: есть замечания; 2 - ошибка в командной\n"
     "строке, текст не принят, файла нет или он не прочитан, вывод не записан;\n"
     "3 - --set: файл открыт в редакторе; 4 - --set: другие --set держали файл\n"
     "дольше 10 с; 255 - файл не записан (значения в отдельном файле, его имя\n"
     "в сообщении).\n"
     "\n"
     "Примеры:\n"
     "  vormix1 --get 1.1 --get '#63' сталь.dat\n"
     "  vormix1 --set 1.1=250 --set 4.3=.0292 сталь.dat\n"
     "  vormix1 --list --tsv сталь.dat | cut -f 1,3,4\n"
     "  vormix1 --diff старый.dat новый.dat\n"
     "  vormix1 --check сталь.dat && ./расчет сталь.dat\n"_cp866},
    {msg_terminal_not_here, "на Windows нет: редактор открывается в окне"_cp866},
    {msg_place, " Место"_cp866},
    {msg_no_such_number, "- нет такого номера (#1 - #167)"_cp866},
    {msg_no_such_place, "- нет такого места (столбцы 1-4; строк 60, 60, 30, 17)"_cp866},
    {msg_place_empty, "- пустое"_cp866},
    {msg_parameter, " Параметр"_cp866},
    {msg_not_found, "не найден"_cp866},
    {msg_similar, "; похожие: "_cp866},
    {msg_name, " Имя"_cp866},
    {msg_name_shared, "носят несколько параметров (%s): укажите место"_cp866},
    {msg_need_place_text, " Нужно МЕСТО=ТЕКСТ:"_cp866},
    {msg_text_for, " Текст для %s не принят:"_cp866},
    {msg_too_long, "длиннее 37 знаков: столько не вмещает поле ввода"_cp866},
    {msg_not_a_number_character, "в числе только цифры, '-', '.' и E (e, Е, е)"_cp866},
    {msg_exponent_first, "E не может быть первым знаком"_cp866},
    {msg_second_exponent, "второе E"_cp866},
    {msg_misplaced_minus, "минус - только первым знаком или сразу после E"_cp866},
    {msg_second_point, "вторая десятичная точка"_cp866},
    {msg_point_in_exponent, "точка после E"_cp866},
    {msg_exponent_too_large, "порядок больше 127"_cp866},
    {msg_empty_text, "пустой текст: поле ввода не принимает Enter без числа"_cp866},
    {msg_integer_range, "целые этого столбца - от -32768 до 32767"_cp866},
    {msg_missing_value, "(нет)"_cp866},
    {msg_no_such_file, " Нет такого файла: "_cp866},
    {msg_new_with_option, " (новый файл из нулей: --set ... --new)"_cp866},
    {msg_file, " Файл "_cp866},
    {msg_in_editor, " открыт в редакторе"_cp866},
    {msg_editor_process, " (процесс %ld"_cp866},
    {msg_set_not_written_editor, ": значения не записаны, его сохранение отменило бы их; закройте его или добавьте --wait\n"_cp866},
    {msg_sets_hold_file, " занят другими --set (или сохранением редактора) дольше %d с: значения не записаны\n"_cp866},
    {msg_beyond_double, ": чисел больше, чем вмещает double: %d (первое - №%d, место %s)\n"_cp866},
    {msg_file_empty, " пуст (чисел: 0 из 167)\n"_cp866},
    {msg_unreadable, " не читается ("_cp866},
    {msg_all_zero_kept_as, ": все значения нулевые; прежний файл сохранится как "_cp866},
    {msg_not_read, " не прочитан ("_cp866},
    {msg_will_not_be_written, " не будет записан ("_cp866},
    {msg_values_to_separate_file, "); значения будут сохранены в отдельном файле\n\a"_cp866},
    {msg_not_writable_now, " сейчас не записывается ("_cp866},
    {msg_values_stay_in_journal, "); если это не исправить до выхода, значения останутся в журнале\n\a"_cp866},
    {msg_edited_elsewhere, " уже редактируется другой программой\n\a"_cp866},
    {msg_incomplete, " прочитан не полностью (чисел: %d из 167)"_cp866},
    {msg_old_file_kept_as, "; прежний файл сохранится как "_cp866},
    {msg_text_after_last, ": после 167-го числа есть ещё текст"_cp866},
    {msg_wrapped_integers, ": целых вне -32768..32767: %d (первое - №%d, место 3.%d, прочитано как %d)\n\a"_cp866},
    {msg_not_locked, " не удалось запереть ("_cp866},
    {msg_other_editor_unseen, "): другой редактор этого файла не будет замечен\n\a"_cp866},
    {msg_appeared_kept_as, " появился во время редактирования; он сохранён как "_cp866},
    {msg_changed_kept_as, " изменён после чтения; версия с диска сохранена как "_cp866},
    {msg_recreated, " удалён во время редактирования; он создан заново с прежними правами\n\a"_cp866},
    {msg_old_file_saved_as, " Прежний файл сохранён как "_cp866},
    {msg_file_not_written, " Файл не записан: "_cp866},
    {msg_values_saved_in, " Значения сохранены в файле "_cp866},
    {msg_values_not_saved, " Значения не сохранены: "_cp866},
    {msg_values_as_file, " Значения в формате файла:\n"_cp866},
    {msg_kind_directory, "каталог"_cp866},
    {msg_kind_pipe, "канал"_cp866},
    {msg_kind_character_device, "символьное устройство"_cp866},
    {msg_kind_block_device, "блочное устройство"_cp866},
    {msg_kind_socket, "сокет"_cp866},
    {msg_kind_link, "символьная ссылка"_cp866},
    {msg_kind_special, "особый файл"_cp866},
    {msg_not_regular, "не обычный файл: "_cp866},
    {msg_journal_lines_spoiled, " Испорчены при сбое строки журнала: "_cp866},
    {msg_journal_file_values_instead, "; вместо них взяты значения из файла\n"_cp866},
    {msg_journal_unsaved_in, ": прежний сеанс не записал значения; они в файле "_cp866},
    {msg_journal_kept_as, ": журнал прежнего сеанса сохранён как "_cp866},
    {msg_journal_unreadable_kept_as, ": журнал прежнего сеанса не читается; он сохранён как "_cp866},
    {msg_journal_file_changed,
     " Файл изменён после того сеанса: будут взяты только набранные в нём значения (%d), остальные останутся из файла\n"_cp866},
    {msg_journal_nowhere, ": журнал значений негде создать; при сбое набранное может пропасть\n\a"_cp866},
    {msg_journal_left_in, " Значения прежнего сеанса оставлены в файле "_cp866},
    {msg_journal_stays_in, ": журнал прежнего сеанса остаётся в файле "_cp866},
    {msg_journal_offered_next, "; при следующем запуске будут предложены только набранные в нём значения\n"_cp866},
    {msg_how_to_open,
     " Окно выбора файла не открылось. Откройте файл .dat программой vormix1\n"
     " (в менеджере файлов: \"Открыть с помощью\") или в терминале: vormix1 ФАЙЛ\n"_cp866},
    {msg_chooser_title, "vormix1: файл данных"_cp866},
    {msg_chooser_data_files, "Файлы данных (*.dat)"_cp866},
    {msg_chooser_all_files, "Все файлы"_cp866},
    {msg_no_graphics_error, "Нет ошибки"_cp866},
    {msg_invalid_mode, "Неверный графический драйвер или режим"_cp866},
    {msg_window_not_opened, "Не открывается окно: "_cp866},
    {msg_graphics_error, "Ошибка графики "_cp866},
    {msg_no_display_headless, "нет дисплея"_cp866},
    {msg_no_display_nor_terminal,
     "нет ни дисплея (DISPLAY не задан), ни терминала: запустите в терминале"
     " vormix1 --terminal ФАЙЛ или войдите через ssh -X"_cp866},
    {msg_display_lost, "соединение с дисплеем потеряно"_cp866},
    {msg_display_not_answering, "дисплей не отвечает"_cp866},
    {msg_no_display_for_window, "нет дисплея для окна"_cp866},
    {msg_terminal_closed, "терминал закрыт"_cp866},
    {msg_no_terminal, "нет терминала"_cp866},
    {msg_window_no_messages, "окно не получает сообщений: "_cp866},
    {msg_terminal_too_small, "Нужен терминал не меньше %dx%d (сейчас %dx%d).\r\nEsc, затем Д (Y): сохранить и закончить"_cp866},
    {msg_no_picture, "Картинка не помещается: нужно %dx%d пикселей, у терминала %dx%d; показан текст"_cp866},
    {msg_dumb_terminal,
     "терминал не управляет экраном (TERM не задан или dumb): запустите в настоящем терминале или в окне"_cp866},
};

// The conversions (%d, %s, %ld) in an entry match its Russian twin in number, type and order,
// because the same arguments must suit both: msg_beyond_double takes a count, a number and a place
// in either language. The build checks only the ids, so this has to be kept by hand. Most entries
// are plain ASCII, which has the same bytes in CP866, and need no suffix; the ones with _cp866
// contain Cyrillic letters, such as the Е and е in msg_not_a_number_character. A new text with any
// such letter needs the suffix too.
static constexpr message_entry english[] = {
    {msg_one_command, "one command at a time"},
    {msg_no_value, "no value after the option"},
    {msg_no_such_option, "no such option (for a file of that name: vormix1 -- NAME or ./NAME)"},
    {msg_terminal_only_edit, "only for editing"},
    {msg_only_with_set, "only with --set"},
    {msg_forms_only_output, "--tsv, --json, --shown, --typed and --help-lines go only with --list, --get, --diff"},
    {msg_alone, "this option takes no other option and no file"},
    {msg_diff_two_files, "--diff compares two files"},
    {msg_help_lines_only, "only with --list and --get"},
    {msg_one_file_name, "one file name is needed"},
    {msg_see_help, "\n vormix1 --help lists every option\n"},
    {msg_output_lost, " vormix1: output not written\n"},
    {msg_help_hint, "All options and examples: vormix1 --help\n"},
    {msg_help_head,
     "vormix1 - editor of a simulation's data file (167 numbers)\n"
     "\n"},
    {msg_help_edit_window, "  vormix1 FILE                   edit the file in a window\n"},
    {msg_help_edit_terminal,
     "  vormix1 FILE                   edit the file in a window (no display: in the terminal)\n"
     "  vormix1 --terminal FILE        edit the file in the terminal\n"},
    {msg_help,
     "  vormix1 --list FILE            every parameter: place, number, name, value\n"
     "  vormix1 --get PLACE FILE       a parameter's value (--get may be repeated)\n"
     "  vormix1 --set PLACE=NUMBER FILE\n"
     "                                 store a value as typing it in the window does\n"
     "                                 (--set may be repeated; one text refused: the\n"
     "                                 file is unchanged; no file: refused; the file\n"
     "                                 open in an editor: refused, --wait: wait until\n"
     "                                 it is closed)\n"
     "  vormix1 --set ... --new FILE   the same; no file: a new one, of zeros\n"
     "  vormix1 --diff FILE1 FILE2     the parameters whose values differ\n"
     "                                 (and the numbers only one of the files has)\n"
     "  vormix1 --check FILE           whether the file reads whole and clean\n"
     "  vormix1 --help | --version\n"
     "  vormix1 -- FILE                a file whose name starts with --\n"
     "\n"
     "PLACE: column.row (2.3), the number in the file (#63) or the parameter's\n"
     "name: case does not matter, a run of spaces matches one space, Latin letters\n"
     "the screen's font draws as Russian ones (B E H K M O X a c e o x) match\n"
     "them; an unknown name gets the closest names.\n"
     "NUMBER: as in the edit box: digits, '-', '.' (or ','), E (e, Е, е), at most\n"
     "37 characters.\n"
     "\n"
     "Output of --list, --get, --diff: --tsv (tab-separated, with a header line),\n"
     "--json; --shown: also the value as the ЗНАЧЕНИЕ bar shows it; --typed: also\n"
     "a text that --set (and the edit box) turns into exactly this value: the\n"
     "file's 20 digits typed again may give another number; --help-lines: also\n"
     "the four help lines (--list, --get).\n"
     "\n"
     "Messages are in English where the locale is English (LC_ALL, LC_MESSAGES,\n"
     "LANG: en_...), in Russian otherwise; the screen is always in Russian.\n"
     "\n"
     "Exit status: 0 done (--diff: the files are equal; --check: the file is clean);\n"
     "1 --diff: they differ, --check: there are notices; 2 a wrong command line, a\n"
     "text refused, no file or a file not read, output not written; 3 --set: the\n"
     "file is open in an editor; 4 --set: other --set held the file longer than\n"
     "10 s; 255 the file was not written (the values are in a separate file, named\n"
     "in the message).\n"
     "\n"
     "Examples:\n"
     "  vormix1 --get 1.1 --get '#63' steel.dat\n"
     "  vormix1 --set 1.1=250 --set 4.3=.0292 steel.dat\n"
     "  vormix1 --list --tsv steel.dat | cut -f 1,3,4\n"
     "  vormix1 --diff old.dat new.dat\n"
     "  vormix1 --check steel.dat && ./simulation steel.dat\n"_cp866},
    {msg_terminal_not_here, "not on Windows: the editor opens in its window"},
    {msg_place, " Place"},
    {msg_no_such_number, "- no such number (#1 - #167)"},
    {msg_no_such_place, "- no such place (columns 1-4; rows 60, 60, 30, 17)"},
    {msg_place_empty, "- empty"},
    {msg_parameter, " Parameter"},
    {msg_not_found, "not found"},
    {msg_similar, "; similar: "},
    {msg_name, " Name"},
    {msg_name_shared, "is shared by several parameters (%s): give the place"},
    {msg_need_place_text, " PLACE=TEXT needed:"},
    {msg_text_for, " Text for %s refused:"},
    {msg_too_long, "longer than 37 characters: the edit box holds no more"},
    {msg_not_a_number_character, "a number has only digits, '-', '.' and E (e, Е, е)"_cp866},
    {msg_exponent_first, "E cannot come first"},
    {msg_second_exponent, "a second E"},
    {msg_misplaced_minus, "a minus only first or right after E"},
    {msg_second_point, "a second decimal point"},
    {msg_point_in_exponent, "a point after E"},
    {msg_exponent_too_large, "exponent above 127"},
    {msg_empty_text, "empty text: the edit box takes no Enter without a number"},
    {msg_integer_range, "this column's integers run from -32768 to 32767"},
    {msg_missing_value, "(none)"},
    {msg_no_such_file, " No such file: "},
    {msg_new_with_option, " (a new file of zeros: --set ... --new)"},
    {msg_file, " File "},
    {msg_in_editor, " is open in an editor"},
    {msg_editor_process, " (process %ld"},
    {msg_set_not_written_editor, ": values not written, its save would undo them; close it or add --wait\n"},
    {msg_sets_hold_file, " held by other --set (or an editor's save) longer than %d s: values not written\n"},
    {msg_beyond_double, ": numbers beyond a double's range: %d (the first: #%d, place %s)\n"},
    {msg_file_empty, " is empty (numbers: 0 of 167)\n"},
    {msg_unreadable, " cannot be read ("},
    {msg_all_zero_kept_as, ": all values are zero; the old file will be kept as "},
    {msg_not_read, " not read ("},
    {msg_will_not_be_written, " will not be written ("},
    {msg_values_to_separate_file, "); the values will be saved in a separate file\n\a"},
    {msg_not_writable_now, " cannot be written now ("},
    {msg_values_stay_in_journal, "); unless this is mended before the exit, the values will stay in the journal\n\a"},
    {msg_edited_elsewhere, " is already being edited by another program\n\a"},
    {msg_incomplete, " read in part (numbers: %d of 167)"},
    {msg_old_file_kept_as, "; the old file will be kept as "},
    {msg_text_after_last, ": more text after the 167th number"},
    {msg_wrapped_integers, ": integers outside -32768..32767: %d (the first: #%d, place 3.%d, read as %d)\n\a"},
    {msg_not_locked, " could not be locked ("},
    {msg_other_editor_unseen, "): another editor of this file will not be noticed\n\a"},
    {msg_appeared_kept_as, " appeared during editing; it was kept as "},
    {msg_changed_kept_as, " changed after it was read; the version on disk was kept as "},
    {msg_recreated, " was deleted during editing; it was made again with its old permissions\n\a"},
    {msg_old_file_saved_as, " The old file was kept as "},
    {msg_file_not_written, " File not written: "},
    {msg_values_saved_in, " The values were saved in the file "},
    {msg_values_not_saved, " The values were not saved: "},
    {msg_values_as_file, " The values as the file holds them:\n"},
    {msg_kind_directory, "a directory"},
    {msg_kind_pipe, "a pipe"},
    {msg_kind_character_device, "a character device"},
    {msg_kind_block_device, "a block device"},
    {msg_kind_socket, "a socket"},
    {msg_kind_link, "a symbolic link"},
    {msg_kind_special, "a special file"},
    {msg_not_regular, "not a regular file: "},
    {msg_journal_lines_spoiled, " Journal lines spoiled by a crash: "},
    {msg_journal_file_values_instead, "; the file's values were taken instead\n"},
    {msg_journal_unsaved_in, ": the last session did not write its values; they are in the file "},
    {msg_journal_kept_as, ": the last session's journal was kept as "},
    {msg_journal_unreadable_kept_as, ": the last session's journal cannot be read; it was kept as "},
    {msg_journal_file_changed,
     " The file changed after that session: only the values typed in it will be taken (%d), the rest stay as in the file\n"},
    {msg_journal_nowhere, ": nowhere to make the journal of values; a crash may lose what is typed\n\a"},
    {msg_journal_left_in, " The last session's values were left in the file "},
    {msg_journal_stays_in, ": the last session's journal stays in the file "},
    {msg_journal_offered_next, "; the next run will offer only the values typed in it\n"},
    {msg_how_to_open,
     " The file chooser did not open. Open a .dat file with vormix1\n"
     " (in the file manager: \"Open With\") or in a terminal: vormix1 FILE\n"},
    {msg_chooser_title, "vormix1: data file"},
    {msg_chooser_data_files, "Data files (*.dat)"},
    {msg_chooser_all_files, "All files"},
    {msg_no_graphics_error, "No error"},
    {msg_invalid_mode, "Invalid graphics driver or mode"},
    {msg_window_not_opened, "The window does not open: "},
    {msg_graphics_error, "Graphics error "},
    {msg_no_display_headless, "no display"},
    {msg_no_display_nor_terminal,
     "neither a display (DISPLAY is not set) nor a terminal: run"
     " vormix1 --terminal FILE in a terminal or log in with ssh -X"},
    {msg_display_lost, "the connection to the display was lost"},
    {msg_display_not_answering, "the display does not answer"},
    {msg_no_display_for_window, "no display for the window"},
    {msg_terminal_closed, "the terminal was closed"},
    {msg_no_terminal, "no terminal"},
    {msg_window_no_messages, "the window gets no messages: "},
    {msg_terminal_too_small, "The terminal must be at least %dx%d (it is %dx%d).\r\nEsc, then Y (Д): save and quit"_cp866},
    {msg_no_picture, "The picture does not fit: it needs %dx%d pixels, the terminal has %dx%d; text is shown"},
    {msg_dumb_terminal, "the terminal cannot drive the screen (TERM is unset or dumb): run in a real terminal or a window"},
};

// Every id has its text in each table, at its own place.
template <std::size_t count>
constexpr bool in_order(const message_entry (&table)[count])
{
    // The count is deduced from the array itself, so it is the number of rows really written. Each
    // row must carry the id equal to its index: if the first two rows were swapped, row 0 would
    // hold msg_no_value, whose value is 1, and the check would fail at k = 0. A row left out of
    // the middle is caught the same way, since the row after it moves up one place.
    for (std::size_t k = 0; k < count; k++)
        if (table[k].id != static_cast<message_id>(k)) return false;
    // The loop cannot notice rows missing at the end, because the rows that are there still match
    // their indexes. Comparing the length with message_count catches that case, such as an id
    // added last to the enumeration but not yet given a text.
    return count == message_count;
}
// A failure here stops the build, so message_in can index the table without any check when the
// program runs. To add a message, put its id in the enumeration and a row at the same position in
// both tables.
static_assert(in_order(russian), "the Russian table lists every message once, in the order of message_id");
// Each table is checked on its own, so the text of the error tells which language lacks the row or
// has it out of place. Together the two checks also prove that the tables have the same length,
// and an id valid for one is valid for the other.
static_assert(in_order(english), "the English table lists every message once, in the order of message_id");

// The starting value means that a message asked for before any choice is made comes out in
// Russian, the same language that language_of_locale falls back to when no variable is set.
static message_language language = language_russian; // chosen once at the start

// Tells whether a locale name has the language part "en", whatever country, encoding or modifier
// follows. The name must not be null; language_of_locale tests for that before it calls.
static bool is_english(const char* locale)
{
    // The character after "en" must end the language part, so "en", "en_US.UTF-8", "en.UTF-8" and
    // "en@euro" count as English while "eng" does not. The order of the tests matters: strncmp
    // fails on a name shorter than two characters, and && then keeps locale[2] from being read
    // past its end. The comparison is case-sensitive, so "EN_US" is not English.
    return std::strncmp(locale, "en", 2) == 0 && (locale[2] == 0 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
}

// Works out the language from the three values alone, without reading the environment or changing
// the current language, so it can be called with any combination of strings. Null stands for a
// variable that is not set, and an empty string is treated in the same way.
message_language language_of_locale(const char* lc_all, const char* lc_messages, const char* lang)
{
    // The order of the list is the precedence POSIX gives these variables: LC_ALL over LC_MESSAGES
    // over LANG. The first one with a value decides alone, even when it is not English: with
    // LC_ALL "C" and LANG "en_US.UTF-8" the loop returns Russian at its first step and never looks
    // at LANG. With LC_ALL empty, LC_MESSAGES null and the same LANG, it passes over two and
    // returns English.
    for (const char* locale : {lc_all, lc_messages, lang})
        if (locale != nullptr && locale[0] != 0) return is_english(locale) ? language_english : language_russian;
    // Reached only when all three are null or empty. Any locale that is set but not English has
    // already returned Russian from the loop.
    return language_russian;
}

// Replaces whatever language was in force, including one given to set_message_language, so a
// language set by hand has to be set after this call to last.
void choose_message_language()
{
    // getenv gives null for a variable that is not set, which language_of_locale accepts. The
    // strings are only examined during the call and no pointer to them is kept, so a later change
    // to the environment has no effect until this function is called again.
    language = language_of_locale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// Sets the language without consulting the environment. It affects only later calls of
// message_text: a pointer already obtained still points at the text in the earlier language.
void set_message_language(message_language chosen)
{
    // The value is stored as given; message_in treats anything other than language_english as
    // Russian.
    language = chosen;
}

// Gives a message in a stated language whatever the current one is, so a caller can get both
// versions of a text without switching the language back and forth. The id must be that of a real
// message: message_count itself is one past the last row, and nothing here checks for it.
const char* message_in(message_language in, message_id id)
{
    // The brackets make the index apply to whichever table was chosen. The id serves directly as
    // the row number, which in_order guarantees: msg_one_command is 0, so in English it takes row
    // 0 and gives "one command at a time".
    return (in == language_english ? english : russian)[id].text;
}

// The usual way to get a message, in the language chosen for the program. The result is the stored
// text itself, with any conversions such as %d still in it for the caller to fill in.
const char* message_text(message_id id)
{
    // The language is read anew at each call, so nothing has to be refreshed after it changes.
    return message_in(language, id);
}
