// The attributes a terminal was told to take: every SGR parameter (CSI ... m)
// in the bytes written to it, for the tests of the colours the text screen
// uses where a terminal has fewer.
#pragma once

#include <set>
#include <string>

// Each parameter once; an empty one (CSI m, CSI ;1m) counts as 0.
inline std::set<int> sgr_parameters(const std::string& bytes)
{
    std::set<int> found;
    for (size_t k = bytes.find("\033["); k != std::string::npos; k = bytes.find("\033[", k + 1)) {
        size_t end = bytes.find_first_not_of("0123456789;", k + 2);
        if (end == std::string::npos || bytes[end] != 'm') continue;
        std::string list = bytes.substr(k + 2, end - k - 2);
        for (size_t at = 0; at <= list.size();) {
            size_t semi = list.find(';', at);
            if (semi == std::string::npos) semi = list.size();
            found.insert(at == semi ? 0 : std::stoi(list.substr(at, semi - at)));
            at = semi + 1;
        }
    }
    return found;
}
