// Temporary directories and files of the tests: each test process has names of
// its own, so tests running side by side never meet in them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

// A new directory /tmp/vormix1-WHAT-XXXXXX; empty when none can be made.
inline std::filesystem::path make_temp_directory(const char* what)
{
    std::string name = std::string("/tmp/vormix1-") + what + "-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) return {};
    return name;
}

// Removes a tree a test made, also below directories it took the owner's
// permissions from.
inline void remove_temp_directory(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (root.empty()) return;
    for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

// A name of this process's own in the test's temporary directory.
inline std::string temp_path(const std::string& name)
{
    return ::testing::TempDir() + "vormix1_" + std::to_string(getpid()) + "_" + name;
}
