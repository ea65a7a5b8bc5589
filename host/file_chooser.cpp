// What both systems' file choosers share: the local path of the file: URI a
// desktop portal answers with.
#include "host/file_chooser.h"

#include <cstring>

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path part: %XY is the byte XY, everything else as it stands.
static bool percent_decoded(const char* text, std::string* path)
{
    path->clear();
    for (const char* at = text; *at != 0; at++) {
        if (*at != '%') {
            path->push_back(*at);
            continue;
        }
        int high = hex_digit(at[1]);
        int low = high < 0 ? -1 : hex_digit(at[2]);
        if (low < 0 || (high == 0 && low == 0)) return false;
        path->push_back(static_cast<char>(high * 16 + low));
        at += 2;
    }
    return !path->empty();
}

// A URI's scheme is in either case (FILE:// is file://).
static bool starts_with_file_scheme(const char* uri)
{
    const char scheme[] = "file://";
    for (int k = 0; scheme[k] != 0; k++) {
        char c = uri[k] >= 'A' && uri[k] <= 'Z' ? static_cast<char>(uri[k] - 'A' + 'a') : uri[k];
        if (c != scheme[k]) return false;
    }
    return true;
}

bool path_of_file_uri(const char* uri, std::string* path)
{
    if (!starts_with_file_scheme(uri)) return false;
    const char* rest = uri + 7;
    if (std::strncmp(rest, "localhost/", 10) == 0) rest += 9;
    if (rest[0] != '/') return false; // another machine's file
    return percent_decoded(rest, path);
}
