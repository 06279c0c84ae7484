// The identity linked into a program, read back through the calls Windows' own shell uses.
#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Reads the resources of the running program itself and compares them with the expected version
// numbers, texts, icon pictures, languages and manifest settings. The version tests go through the
// program's path: the fixture loads the whole version block into data_, and Value and Text look
// entries up inside it. The icon, language and manifest tests name the running executable by a
// null module instead, so they need no path. A missing version entry or icon group comes back as a
// marked or empty value, which then fails the comparison.
std::wstring OwnPath() {
    std::array<wchar_t, MAX_PATH> path{};
    GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return path.data();
}

class VersionResource : public ::testing::Test {
protected:
    // A failed assertion here is fatal, so the test body does not run and never queries an
    // unfilled buffer.
    void SetUp() override {
        const std::wstring path = OwnPath();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_NE(size, 0u) << "no version resource";
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data_.data()));
    }

    // The value at `key`, and its size in bytes (0 when it is missing).
    std::pair<const void*, UINT> Value(const std::wstring& key) {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), key.c_str(), &value, &length)) {
            return {nullptr, 0};
        }
        return {value, length};
    }

    std::wstring Text(const std::wstring& name) {
        // The key joins language 0411, Japanese, with code page 04B0, which is 1200 in decimal,
        // the UTF-16 code page that the translation test expects.
        const auto [value, length] = Value(L"\\StringFileInfo\\041104B0\\" + name);
        return value == nullptr || length == 0 ? L"<missing>" : static_cast<const wchar_t*>(value);
    }

    std::vector<char> data_;
};

TEST_F(VersionResource, NumbersAreOneZeroZeroZero) {
    const auto [value, length] = Value(L"\\");
    // This must come before the reads through info: a missing block gives a null pointer with
    // length 0 and stops here.
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    // The high word is the major and the low word the minor number, so 0x00010000 is 1.0; the LS
    // half adds build 0 and revision 0.
    EXPECT_EQ(info->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwFileVersionLS, 0u);
    EXPECT_EQ(info->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwProductVersionLS, 0u);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionResource, IsJapaneseInUnicodeOnly) {
    const auto [value, length] = Value(L"\\VarFileInfo\\Translation");
    // One language and code page pair is two 16-bit words, so 4 bytes; a second pair would make it
    // 8.
    ASSERT_EQ(length, 4u) << "exactly one language and code page";
    std::array<std::uint16_t, 2> translation{};
    std::memcpy(translation.data(), value, sizeof translation);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);
}

TEST_F(VersionResource, TextsReadBackInUtf16) {
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"CompanyName", L"VORK"},
        {L"LegalCopyright", L"Copyright (c) 2026 VORK"},
        {L"FileDescription", L"ちょっとしたレースゲームです。"},
        {L"ProductName", L"VORKレース"},
        {L"FileVersion", L"1.00"},
        {L"ProductVersion", L"1.00"},
        {L"OriginalFilename", L"vork-race.exe"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(Text(name), expected) << std::string(name.begin(), name.end());
    }
}

// An icon group's pictures as its directory lists them: each one's size (256 is written as 0),
// colours and bits per pixel.
struct GroupEntry {
    int size;
    int colours;
    int bits;
    friend bool operator==(const GroupEntry&, const GroupEntry&) = default;
};

std::vector<GroupEntry> IconGroup(const wchar_t* name) {
    const HRSRC found = FindResourceW(nullptr, name, MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    if (found == nullptr) {
        return {};
    }
    const auto* group =
        static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
    std::uint16_t count = 0;
    std::memcpy(&count, group + 4, sizeof count);
    // Entries follow the 6-byte header at 14 bytes apiece, so a count of 5 needs 76 bytes; a
    // shorter resource is refused before any entry is read.
    if (SizeofResource(nullptr, found) < 6u + 14u * count) {
        return {};
    }
    std::vector<GroupEntry> entries;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* entry =
            group + 6 + 14 * i; // width, height, colours, reserved, planes, bits
        std::uint16_t bits = 0;
        // Four single bytes and the 16-bit planes field come first, which puts the bit depth at
        // offset 6.
        std::memcpy(&bits, entry + 6, sizeof bits);
        EXPECT_EQ(entry[0], entry[1]) << "a picture that is not square";
        entries.push_back({entry[0] == 0 ? 256 : entry[0], entry[2], bits});
    }
    return entries;
}

// The width of the icon that Windows loads from the group when asked for `size` (0: its own).
int LoadedWidth(const wchar_t* name, int size) {
    // With no default-size flag a size of 0 keeps the picture's own size, and with no sharing flag
    // the icon belongs to this function, which must destroy it.
    const auto icon =
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, size, size, 0));
    if (icon == nullptr) {
        return 0;
    }
    ICONINFO info{};
    GetIconInfo(icon, &info);
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    // GetIconInfo makes new bitmaps that the caller owns, and the mask is deleted only after its
    // width has been read.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    DestroyIcon(icon);
    return mask.bmWidth;
}

// The windows' icon: the one 64 by 64 picture in 16 colours.
TEST(IconResource, TheWindowsIconIsTheOne64By64SixteenColourPicture) {
    EXPECT_EQ(IconGroup(L"IDI_ICON1"), (std::vector<GroupEntry>{{64, 16, 4}}));
    EXPECT_EQ(LoadedWidth(L"IDI_ICON1", 0), 64) << "the icon does not load at its own size";
}

BOOL CALLBACK AddName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    // The LONG_PTR carries the caller's vector through the Windows callback. A numeric name is not
    // a string pointer, so it is spelled as # and its number.
    reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name))
                             : std::wstring(name));
    return TRUE;
}

// The program file's icon, which Explorer takes from the first group: every size it asks for, each
// loaded as itself.
TEST(IconResource, TheProgramFilesIconComesFirstWithEverySize) {
    std::vector<std::wstring> names;
    EnumResourceNamesW(nullptr, MAKEINTRESOURCEW(14), AddName, reinterpret_cast<LONG_PTR>(&names));
    ASSERT_EQ(names, (std::vector<std::wstring>{L"APPICON", L"IDI_ICON1"}));
    const std::vector<GroupEntry> sizes = {
        {16, 16, 4}, {32, 16, 4}, {48, 16, 4}, {64, 16, 4}, {256, 16, 4}};
    EXPECT_EQ(IconGroup(L"APPICON"), sizes);
    for (const GroupEntry& entry : sizes) {
        EXPECT_EQ(LoadedWidth(L"APPICON", entry.size), entry.size);
    }
}

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

// Windows picks a resource by the user's language first: every one of them is Japanese only.
TEST(Resources, AreAllFiledUnderJapaneseOnly) {
    const std::pair<LPCWSTR, LPCWSTR> resources[] = {
        {MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1)}, // the version
        {MAKEINTRESOURCEW(14), L"APPICON"},          // the program file's icon group
        {MAKEINTRESOURCEW(14), L"IDI_ICON1"},        // the windows' icon group
        {MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1)}, // the manifest
    };
    for (const auto& [type, name] : resources) {
        std::vector<WORD> languages;
        EnumResourceLanguagesW(nullptr, type, name, AddLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        // The braces make a list of one element, so a missing resource, with no languages, fails
        // just as a second language does.
        EXPECT_EQ(languages, std::vector<WORD>{0x0411})
            << "resource type " << reinterpret_cast<std::uintptr_t>(type);
    }
}

TEST(ManifestResource, AsksForPerMonitorAwarenessAndCommonControls6) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    // A resource need not end in a zero character, so the length must come from its size.
    const std::string manifest(text, SizeofResource(nullptr, found));
    for (const char* needle :
         {"PerMonitorV2", "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\""}) {
        EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
    }
}

} // namespace
