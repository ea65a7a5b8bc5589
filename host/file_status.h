// What the host tells of a file: its kind, the identity that shows whether
// it changed, its names and rights; shared by the file services (host/file.h)
// and the calls of each system under them (host/file_platform.h).
#pragma once

// Paths are NUL-terminated bytes as the system takes them.

constexpr int path_size = 4096; // the longest path with its terminating NUL

enum file_kind {
    kind_regular,
    kind_directory,
    kind_pipe,
    kind_character_device,
    kind_block_device,
    kind_socket,
    kind_link, // only where a link is not followed
    kind_other,
};

// Equal for the same file as long as nothing wrote to it or changed its
// attributes since.
struct file_identity {
    unsigned long long volume;     // the file system holding it
    unsigned long long number;     // the file within that file system
    long long size;                // bytes
    long long modified_seconds;    // last write of its content
    long long modified_nanoseconds;
    long long changed_seconds;     // last change of its content or attributes
    long long changed_nanoseconds;
};

struct file_status {
    file_kind kind;
    file_identity identity;
    long names;           // its names (hard links); more than one: no rename may replace it
    unsigned permissions; // attributes that a file taking its place is given
    unsigned owner;
    unsigned group;
};
