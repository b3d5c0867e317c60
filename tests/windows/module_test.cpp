// The Windows module's resources, read from the DLL as a host's file browser and the editor's kit
// read them: the five skin bitmaps of type "PNG" under their names in any case, byte for byte the
// files of resources/, and the version information with the product, vendor and version.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the built DLL from disk in two independent ways. The fixture maps it as a data file and
// compares each skin resource with its source file, while the version test queries the version
// block by path and needs no module handle. Both take the path from the environment variable if it
// is set and not empty, otherwise from the compiled-in default, so one test program can check
// another build.
std::string pluginPath() {
    if (const char* path = std::getenv("TZM_PLUGIN"); path && *path) return path;
    return TZM_PLUGIN_DEFAULT_PATH;
}

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end()); // ASCII names and paths
}

// A file that can't be opened gives an empty vector and no error, so the caller has to check for
// emptiness.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ModuleResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Mapped as data, the DLL doesn't run its entry point and its imports aren't resolved;
        // resource lookups work all the same.
        module = LoadLibraryExW(wide(pluginPath()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << "LoadLibraryEx error " << GetLastError();
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when module is still null.
        if (module) FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

TEST_F(ModuleResources, SkinBitmapsAreThePngFilesUnderTheirNamesInAnyCase) {
    const char* names[] = {"About.png", "Background.png", "Button.png", "Knob.png", "MeterGR.png"};
    for (const char* name : names) {
        const std::vector<uint8_t> expected = fileBytes(std::string(TZM_RESOURCE_DIR) + "/" + name);
        // Without this check a wrong resource directory would show up as a confusing content
        // mismatch.
        ASSERT_FALSE(expected.empty()) << name;
        std::string upper = name, lower = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& asked : {std::string(name), upper, lower}) {
            HRSRC info = FindResourceW(module, wide(asked).c_str(), L"PNG");
            ASSERT_NE(info, nullptr) << asked;
            HGLOBAL loaded = LoadResource(module, info);
            const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
            ASSERT_NE(bytes, nullptr) << asked;
            // The locked pointer refers to the mapped module and carries no length; the size comes
            // from the resource entry.
            const std::vector<uint8_t> actual(bytes, bytes + SizeofResource(module, info));
            EXPECT_EQ(actual, expected) << asked;
        }
    }
    EXPECT_EQ(FindResourceW(module, L"Missing.png", L"PNG"), nullptr);
    EXPECT_EQ(FindResourceW(module, L"Knob.png", L"BMP"), nullptr) << "the bitmaps are of type PNG only";
}

TEST(ModuleVersion, ProductVendorAndVersion) {
    const std::wstring path = wide(pluginPath());
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << "no version information";
    std::vector<uint8_t> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word holds the major number and the low word the minor: 1.2 gives 0x00010002.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(TZM_VERSION_MAJOR << 16 | TZM_VERSION_MINOR));
    // The patch number sits in the high word, and the low word must be zero.
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(TZM_VERSION_PATCH << 16));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    struct Row {
        const wchar_t* key;
        std::wstring value;
    };
    const Row rows[] = {{L"ProductName", L"TZM De-Esser"},
                        {L"CompanyName", L"TZM"},
                        {L"ProductVersion", wide(TZM_VERSION)},
                        {L"FileVersion", wide(TZM_VERSION)},
                        {L"OriginalFilename", L"TZMDeEsser.dll"}};
    for (const Row& row : rows) {
        // The hexadecimal block name joins a language and a code page; strings stored under
        // another pair aren't found.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + row.key;
        wchar_t* text = nullptr;
        ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
            << std::string(query.begin(), query.end());
        // The text points into info, so that buffer must outlive the loop.
        EXPECT_EQ(std::wstring(text), row.value);
    }
}

} // namespace
