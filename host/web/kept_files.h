// The page's files that outlive the page: the journals, copied into the
// browser's localStorage whenever they change and put back into the
// in-memory file system when the page starts again (machine/web/page.js).
#pragma once

// path's bytes as they are now, kept; 0, or ENOSPC when the browser refuses
// to keep them (its storage full or turned off).
int keep_file(const char* path);
void forget_file(const char* path);                  // path's kept bytes gone, where any are kept
void move_kept_file(const char* from, const char* to); // from's kept bytes kept as to's, where any are kept
