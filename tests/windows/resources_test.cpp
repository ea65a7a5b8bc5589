// vormix1.exe as Explorer and the loader read it: the version resource with
// the build's version, the icon group at Explorer's sizes, and the manifest
// byte for byte as the build made it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring wide(const char* text)
{
    return std::wstring(text, text + std::char_traits<char>::length(text)); // ASCII paths and versions
}

// The key is language 0409 (US English) and code page 04B0 (1200, Unicode), so strings stored
// under another pair come back as "(none)". The value found points into info; the returned string
// is a copy up to the first null.
std::wstring version_string(const std::vector<char>& info, const wchar_t* name)
{
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0) return L"(none)";
    return std::wstring(static_cast<const wchar_t*>(value));
}

// Lets unique_ptr release the module also when an ASSERT leaves the test early; it is not called
// for a null handle.
struct ModuleCloser {
    void operator()(HMODULE m) const { FreeLibrary(m); }
};

}  // namespace

TEST(ExeResources, VersionCarriesTheBuildsNumber)
{
    std::wstring exe = wide(VORMIX1_EXE);
    DWORD size = GetFileVersionInfoSizeW(exe.c_str(), nullptr);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
    EXPECT_EQ(version_string(info, L"ProductName"), L"vormix1");
    EXPECT_EQ(version_string(info, L"ProductVersion"), wide(VORMIX1_VERSION));
    EXPECT_EQ(version_string(info, L"FileVersion"), wide(VORMIX1_VERSION));
    EXPECT_EQ(version_string(info, L"OriginalFilename"), L"vormix1.exe");
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the description free.
    EXPECT_EQ(version_string(info, L"FileDescription").rfind(L"vormix1 - ", 0), 0u);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Major version in the high 16 bits, minor in the low: 1.2 would be 0x00010002. The lower two
    // parts are compared only as text above.
    EXPECT_EQ(fixed->dwProductVersionMS, VORMIX1_VERSION_MS);
    EXPECT_EQ(fixed->dwFileVersionMS, VORMIX1_VERSION_MS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST(ExeResources, IconGroupAndManifest)
{
    std::wstring exe = wide(VORMIX1_EXE);
    // Mapped as data, the program's code does not run, yet its resources can be found.
    std::unique_ptr<HINSTANCE__, ModuleCloser> module(
        LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_NE(module, nullptr);

    // The group: a 6-byte head and 14 bytes an image, its width first (0 for 256).
    HRSRC group = FindResourceW(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(group, nullptr) << "no icon";
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module.get(), group)));
    ASSERT_NE(bytes, nullptr);
    ASSERT_GE(SizeofResource(module.get(), group), 6u);
    // The count is little-endian at offset 4: bytes 06 00 give 6.
    int count = bytes[4] | bytes[5] << 8;
    std::vector<int> widths;
    for (int i = 0; i < count; i++) widths.push_back(bytes[6 + 14 * i] == 0 ? 256 : bytes[6 + 14 * i]);
    // Compares order and number too, so a size added to the icon must be added here in its place.
    EXPECT_EQ(widths, (std::vector<int>{16, 24, 32, 48, 64, 256}));

    HRSRC manifest = FindResourceW(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_NE(manifest, nullptr) << "no manifest";
    // The resource's size sets the length, as its bytes need not end in a null.
    std::string text(static_cast<const char*>(LockResource(LoadResource(module.get(), manifest))),
                     SizeofResource(module.get(), manifest));
    // Binary mode, or CR LF would be read as LF and the comparison fail.
    FILE* f = std::fopen(VORMIX1_MANIFEST, "rb");
    ASSERT_NE(f, nullptr) << VORMIX1_MANIFEST;
    std::string expected;
    for (int c; (c = std::fgetc(f)) != EOF;) expected += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(text, expected);
    // Equality shows only that the build's manifest went in; these catch a setting missing from
    // both.
    for (const char* setting : {"<longPathAware", "PerMonitorV2", "true/pm</dpiAware>",
                                "Microsoft.Windows.Common-Controls", "level=\"asInvoker\""})
        EXPECT_NE(text.find(setting), std::string::npos) << setting;
}
