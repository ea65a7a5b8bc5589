// localStorage holds the kept files, one item a file ("vormix1:" and its
// whole path, resolved from the working folder; one character a byte): its
// writes are done before the call returns, so a value the journal has stored
// is in the browser's hands before its key is answered, and a crashed tab
// loses nothing that was stored.
#include "host/web/kept_files.h"

#include <cerrno>

#include <emscripten.h>

static bool values_stored; // a kept file's change is a value stored

int keep_open_file(int fd)
{
    int kept = EM_ASM_INT({
        try {
            const path = PATH_FS.resolve(FS.getStream($0).path);
            const bytes = FS.readFile(path);
            let text = "";
            for (let at = 0; at < bytes.length; at += 8192)
                text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
            localStorage.setItem("vormix1:" + path, text);
            if ($1) Module.valuesUnsaved = true;
            return 1;
        } catch (refused) {
            return 0;
        }
    }, fd, values_stored);
    return kept ? 0 : ENOSPC;
}

void values_follow()
{
    values_stored = true;
}

void forget_file(const char* path)
{
    EM_ASM({
        try {
            localStorage.removeItem("vormix1:" + PATH_FS.resolve(UTF8ToString($0)));
        } catch (refused) {
        }
    }, path);
}

void move_kept_file(const char* from, const char* to)
{
    EM_ASM({
        try {
            const from = "vormix1:" + PATH_FS.resolve(UTF8ToString($0));
            const text = localStorage.getItem(from);
            if (text === null) return;
            localStorage.setItem("vormix1:" + PATH_FS.resolve(UTF8ToString($1)), text);
            localStorage.removeItem(from);
        } catch (refused) {
        }
    }, from, to);
}
