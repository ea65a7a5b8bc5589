// The local path of the file: URI a desktop portal answers with: the escapes
// decoded byte for byte, and every URI that names no local file refused.
#include "host/file_chooser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct uri_case {
    const char* uri;
    bool local;       // names a local file
    std::string path; // its path, when it does
};

TEST(FileUri, LocalPathsDecodedOthersRefused)
{
    const uri_case cases[] = {
        {"file:///home/user/steel.dat", true, "/home/user/steel.dat"},
        {"file:///home/user/my%20files/a%25b.dat", true, "/home/user/my files/a%b.dat"},
        {"file:///%D1%81%D1%82%D0%B0%D0%BB%D1%8C.dat", true, "/сталь.dat"},  // UTF-8 bytes
        {"file:///%d1%81%D1%82.dat", true, "/ст.dat"},                       // either case of hex
        {"file:///latin1-%E9.dat", true, "/latin1-\xE9.dat"},                // a byte no UTF-8 holds
        {"FILE:///upper/scheme.dat", true, "/upper/scheme.dat"},
        {"file://localhost/etc/x.dat", true, "/etc/x.dat"},
        {"file:///a/%3F%23.dat", true, "/a/?#.dat"},
        {"file://server/share/x.dat", false, ""},                            // another machine's
        {"sftp://server/x.dat", false, ""},
        {"https://example.org/x.dat", false, ""},
        {"/home/user/plain.dat", false, ""},
        {"file:", false, ""},
        {"file://", false, ""},
        {"file:///a%2", false, ""},                                          // cut escape
        {"file:///a%zz.dat", false, ""},
        {"file:///a%00b.dat", false, ""},                                    // would end the name early
        {"file:/x.dat", false, ""},
    };
    for (const uri_case& c : cases) {
        SCOPED_TRACE(c.uri);
        std::string path = "unchanged";
        EXPECT_EQ(c.local, path_of_file_uri(c.uri, &path));
        if (c.local) {
            EXPECT_EQ(c.path, path);
        }
    }
}

} // namespace
