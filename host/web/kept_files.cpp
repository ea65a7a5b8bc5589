// localStorage holds the kept files, one item a file ("vormix1:" and its
// whole path, one character a byte): its writes are done before the call
// returns, so a value the journal has stored is in the browser's hands before
// its key is answered, and a crashed tab loses nothing that was stored.
#include "host/web/kept_files.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include <emscripten.h>

#include "host/file.h"

// The item's name of path, a relative one from the working folder, into item.
static const char* item_of(const char* path, char* item, int size)
{
    char folder[path_size] = "";
    if (path[0] != '/' && getcwd(folder, sizeof folder) == nullptr) folder[0] = 0;
    bool root = folder[0] == '/' && folder[1] == 0;
    std::snprintf(item, size, "vormix1:%s%s%s", root ? "" : folder, path[0] == '/' ? "" : "/", path);
    return item;
}

int keep_file(const char* path)
{
    char item[path_size + 16];
    int kept = EM_ASM_INT({
        try {
            const bytes = FS.readFile(UTF8ToString($0));
            let text = "";
            for (let at = 0; at < bytes.length; at += 8192)
                text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
            localStorage.setItem(UTF8ToString($1), text);
            return 1;
        } catch (refused) {
            return 0;
        }
    }, path, item_of(path, item, sizeof item));
    return kept ? 0 : ENOSPC;
}

void forget_file(const char* path)
{
    char item[path_size + 16];
    EM_ASM({
        try {
            localStorage.removeItem(UTF8ToString($0));
        } catch (refused) {
        }
    }, item_of(path, item, sizeof item));
}

void move_kept_file(const char* from, const char* to)
{
    char from_item[path_size + 16], to_item[path_size + 16];
    EM_ASM({
        try {
            const text = localStorage.getItem(UTF8ToString($0));
            if (text === null) return;
            localStorage.setItem(UTF8ToString($1), text);
            localStorage.removeItem(UTF8ToString($0));
        } catch (refused) {
        }
    }, item_of(from, from_item, sizeof from_item), item_of(to, to_item, sizeof to_item));
}
