// UTF-8 and the system's UTF-16 back and forth, for the Windows tests that
// name files and read what the system names.
#pragma once

#include <string>
#include <vector>

#include "host/windows/wide.h"

inline std::wstring wide(const std::string& text)
{
    std::vector<wchar_t> units(text.size() + 1);
    int n = wide_from_utf8(text.data(), static_cast<int>(text.size()), units.data(), static_cast<int>(units.size()));
    return std::wstring(units.data(), n > 0 ? n : 0);
}

inline std::string utf8(const std::wstring& text)
{
    std::string bytes(text.size() * 3 + 1, '\0');
    int n = utf8_from_wide(text.data(), static_cast<int>(text.size()), bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}
