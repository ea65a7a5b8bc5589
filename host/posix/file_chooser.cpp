// The file chooser on Linux: the XDG desktop portal's FileChooser over the
// session bus (libdbus), where no portal answers zenity or kdialog from PATH,
// where neither is there no_chooser.
#include "host/file_chooser.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const char* const portal_name = "org.freedesktop.portal.Desktop";
static const char* dialog_title; // the words the run gives the dialog, in UTF-8
static const char* data_files;   // the filter of *.dat
static const char* all_files;    // the filter of every file

// ---- The portal ------------------------------------------------------------------------------

// The session bus named in the environment, or the systemd user bus; never
// libdbus's autolaunch, which would start a bus of its own for a single call.
static DBusConnection* session_bus()
{
    std::string address;
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS")) address = named;
    else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) address = std::string("unix:path=") + runtime + "/bus";
    if (address.empty()) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (bus != nullptr && !dbus_bus_register(bus, &error)) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        bus = nullptr;
    }
    dbus_error_free(&error);
    if (bus != nullptr) dbus_connection_set_exit_on_disconnect(bus, false);
    return bus;
}

static void add_string_entry(DBusMessageIter* dictionary, const char* key, const char* value)
{
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dictionary, &entry);
}

// One filter (name, [(0, pattern)]): kind 0 is a glob.
static void add_filter(DBusMessageIter* filters, const char* name, const char* pattern)
{
    DBusMessageIter filter, patterns, one;
    dbus_uint32_t glob = 0;
    dbus_message_iter_open_container(filters, DBUS_TYPE_STRUCT, nullptr, &filter);
    dbus_message_iter_append_basic(&filter, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns);
    dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &one);
    dbus_message_iter_append_basic(&one, DBUS_TYPE_UINT32, &glob);
    dbus_message_iter_append_basic(&one, DBUS_TYPE_STRING, &pattern);
    dbus_message_iter_close_container(&patterns, &one);
    dbus_message_iter_close_container(&filter, &patterns);
    dbus_message_iter_close_container(filters, &filter);
}

static void add_filters(DBusMessageIter* dictionary)
{
    const char* key = "filters";
    DBusMessageIter entry, variant, filters;
    dbus_message_iter_open_container(dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &filters);
    add_filter(&filters, data_files, "*.dat");
    add_filter(&filters, all_files, "*");
    dbus_message_iter_close_container(&variant, &filters);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dictionary, &entry);
}

// OpenFile("", title, {handle_token, filters}).
static DBusMessage* open_file_call(const char* token)
{
    DBusMessage* call = dbus_message_new_method_call(portal_name, "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.FileChooser", "OpenFile");
    const char* parent = "";
    DBusMessageIter arguments, options;
    dbus_message_iter_init_append(call, &arguments);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &parent);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &dialog_title);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options);
    add_string_entry(&options, "handle_token", token);
    add_filters(&options);
    dbus_message_iter_close_container(&arguments, &options);
    return call;
}

// The Request's path: the portal tells it in its reply, but its Response can
// come before the reply does, so the signal is listened for on the path the
// portal makes of the bus name and the token before the call goes out.
static std::string request_path(DBusConnection* bus, const char* token)
{
    std::string sender = dbus_bus_get_unique_name(bus) + 1; // ":1.42" -> "1_42"
    for (char& c : sender)
        if (c == '.') c = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

static void listen_on(DBusConnection* bus, const std::string& path)
{
    std::string rule = "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" + path + "'";
    dbus_bus_add_match(bus, rule.c_str(), nullptr);
}

// The first of the results' "uris" (a{sv} with uris: as) as a local path.
static chooser_answer chosen_uri(DBusMessageIter* results, std::string* name)
{
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return no_chooser;
    DBusMessageIter entries;
    for (dbus_message_iter_recurse(results, &entries); dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry, variant, uris;
        const char* key;
        dbus_message_iter_recurse(&entries, &entry);
        dbus_message_iter_get_basic(&entry, &key);
        if (std::strcmp(key, "uris") != 0 || !dbus_message_iter_next(&entry)) continue;
        dbus_message_iter_recurse(&entry, &variant);
        if (std::strcmp(dbus_message_iter_get_signature(&variant), "as") != 0) return no_chooser;
        dbus_message_iter_recurse(&variant, &uris);
        if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return nothing_chosen;
        const char* uri;
        dbus_message_iter_get_basic(&uris, &uri);
        return path_of_file_uri(uri, name) ? file_chosen : no_chooser;
    }
    return no_chooser;
}

// Response(u response, a{sv} results): 0 chosen, 1 cancelled, 2 ended otherwise.
static chooser_answer response_answer(DBusMessage* response, std::string* name)
{
    DBusMessageIter arguments;
    dbus_uint32_t code = 2;
    if (!dbus_message_iter_init(response, &arguments) || dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_UINT32)
        return no_chooser;
    dbus_message_iter_get_basic(&arguments, &code);
    if (code == 1) return nothing_chosen;
    if (code != 0 || !dbus_message_iter_next(&arguments)) return no_chooser;
    return chosen_uri(&arguments, name);
}

// The Response on path from the portal that answered the call (portal, its
// bus name: another client of the bus cannot pick the file); no_chooser when
// the bus goes or the portal leaves it.
static chooser_answer wait_for_response(DBusConnection* bus, const std::string& path, const std::string& portal,
                                        std::string* name)
{
    dbus_bus_add_match(bus, "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',"
                            "arg0='org.freedesktop.portal.Desktop'", nullptr);
    while (dbus_connection_read_write(bus, -1)) {
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            int answer = -1;
            const char* sender = dbus_message_get_sender(message);
            if (dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response") &&
                path == dbus_message_get_path(message) && sender != nullptr && portal == sender)
                answer = response_answer(message, name);
            else if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged"))
                answer = no_chooser;
            dbus_message_unref(message);
            if (answer >= 0) return static_cast<chooser_answer>(answer);
        }
    }
    return no_chooser;
}

static chooser_answer ask_portal(DBusConnection* bus, std::string* name)
{
    char token[32];
    std::snprintf(token, sizeof token, "vormix1_%ld", static_cast<long>(getpid()));
    std::string path = request_path(bus, token);
    listen_on(bus, path);
    DBusMessage* call = open_file_call(token);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, DBUS_TIMEOUT_USE_DEFAULT, &error);
    dbus_message_unref(call);
    dbus_error_free(&error); // no portal, or it refused: the others are tried
    if (reply == nullptr) return no_chooser;
    const char* handle = nullptr;
    if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID) && path != handle) {
        path = handle; // a portal older than handle_token
        listen_on(bus, path);
    }
    std::string portal = dbus_message_get_sender(reply) != nullptr ? dbus_message_get_sender(reply) : "";
    dbus_message_unref(reply);
    return handle == nullptr ? no_chooser : wait_for_response(bus, path, portal, name);
}

static chooser_answer portal_chooser(std::string* name)
{
    DBusConnection* bus = session_bus();
    if (bus == nullptr) return no_chooser;
    chooser_answer answer = ask_portal(bus, name);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return answer;
}

// ---- zenity and kdialog ----------------------------------------------------------------------

// argv run from PATH with its output read: file_chosen with the name it
// printed, nothing_chosen when it says the user cancelled (status 1), else
// no_chooser (not found, or it failed).
static chooser_answer dialog_program(char* const argv[], std::string* name)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return no_chooser;
    pid_t child = fork();
    if (child == 0) {
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        dup2(ends[1], 1);
        std::signal(SIGPIPE, SIG_DFL); // ignored here, not in the dialog
        execvp(argv[0], argv);
        _exit(127);
    }
    close(ends[1]);
    std::string printed;
    char piece[4096];
    for (ssize_t n; child > 0 && ((n = read(ends[0], piece, sizeof piece)) > 0 || (n < 0 && errno == EINTR));)
        if (n > 0) printed.append(piece, static_cast<size_t>(n));
    close(ends[0]);
    int status = -1;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child <= 0 || !WIFEXITED(status)) return no_chooser;
    if (WEXITSTATUS(status) == 1) return nothing_chosen;
    if (!printed.empty() && printed.back() == '\n') printed.pop_back();
    if (WEXITSTATUS(status) != 0 || printed.empty()) return no_chooser;
    *name = printed;
    return file_chosen;
}

static chooser_answer program_chooser(std::string* name)
{
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return no_chooser;
    std::string title = std::string("--title=") + dialog_title;
    std::string dat_filter = std::string("--file-filter=") + data_files + " | *.dat";
    std::string all_filter = std::string("--file-filter=") + all_files + " | *";
    char* zenity[] = {const_cast<char*>("zenity"), const_cast<char*>("--file-selection"), title.data(),
                      dat_filter.data(), all_filter.data(), nullptr};
    chooser_answer answer = dialog_program(zenity, name);
    if (answer != no_chooser) return answer;
    std::string kde_filter = std::string("*.dat|") + data_files + "\n*|" + all_files;
    char* kdialog[] = {const_cast<char*>("kdialog"), const_cast<char*>("--title"), const_cast<char*>(dialog_title),
                       const_cast<char*>("--getopenfilename"), const_cast<char*>("."), kde_filter.data(), nullptr};
    return dialog_program(kdialog, name);
}

chooser_answer choose_file_to_open(const chooser_words& words, std::string* name)
{
    dialog_title = words.title;
    data_files = words.data_files;
    all_files = words.all_files;
    chooser_answer answer = portal_chooser(name);
    return answer != no_chooser ? answer : program_chooser(name);
}
