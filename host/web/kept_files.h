// The page's files that outlive the page: the journals, copied into the
// browser's localStorage whenever they are flushed and put back into the
// in-memory file system when the page starts again (machine/web/page.js).
#pragma once

// The file open as fd, as it is now, kept by its name; 0, or ENOSPC when the
// browser refuses to keep it (its storage full or turned off).
int keep_open_file(int fd);
void forget_file(const char* path);                    // path's kept bytes gone, where any are kept
void move_kept_file(const char* from, const char* to); // from's kept bytes kept as to's, where any are kept
// From here a file kept is a value stored that no save has written yet: the
// page asks before it is left until it has handed the saved file over.
void values_follow();
