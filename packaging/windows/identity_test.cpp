// The identity linked into a program, read back through the calls Windows' own shell uses.
#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::wstring OwnPath() {
    std::array<wchar_t, MAX_PATH> path{};
    GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return path.data();
}

class VersionResource : public ::testing::Test {
protected:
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
        const auto [value, length] = Value(L"\\StringFileInfo\\041104B0\\" + name);
        return value == nullptr || length == 0 ? L"<missing>" : static_cast<const wchar_t*>(value);
    }

    std::vector<char> data_;
};

TEST_F(VersionResource, NumbersAreOneZeroZeroZero) {
    const auto [value, length] = Value(L"\\");
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwFileVersionLS, 0u);
    EXPECT_EQ(info->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwProductVersionLS, 0u);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionResource, IsJapaneseInUnicodeOnly) {
    const auto [value, length] = Value(L"\\VarFileInfo\\Translation");
    ASSERT_EQ(length, 4u) << "exactly one language and code page";
    std::array<std::uint16_t, 2> translation{};
    std::memcpy(translation.data(), value, sizeof translation);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);
}

TEST_F(VersionResource, TextsReadBackInUtf16) {
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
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

// The icon group names one picture: 64 by 64 in 16 colours.
TEST(IconResource, IsTheOne64By64SixteenColourPicture) {
    const HRSRC found = FindResourceW(nullptr, L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(found, nullptr);
    const auto* group =
        static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_GE(SizeofResource(nullptr, found), 6u + 14u);
    std::uint16_t count = 0;
    std::memcpy(&count, group + 4, sizeof count);
    ASSERT_EQ(count, 1);
    const std::uint8_t* entry = group + 6; // width, height, colours, reserved, planes, bits, ...
    EXPECT_EQ(entry[0], 64);
    EXPECT_EQ(entry[1], 64);
    EXPECT_EQ(entry[2], 16);
    std::uint16_t bits = 0;
    std::memcpy(&bits, entry + 6, sizeof bits);
    EXPECT_EQ(bits, 4);

    const auto icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), L"IDI_ICON1", IMAGE_ICON, 0, 0, 0)); // its own size
    ASSERT_NE(icon, nullptr) << "the icon does not load";
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, 64);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    DestroyIcon(icon);
}

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

// Windows picks a resource by the user's language first: every one of them is Japanese only.
TEST(Resources, AreAllFiledUnderJapaneseOnly) {
    const std::pair<LPCWSTR, LPCWSTR> resources[] = {
        {MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1)}, // the version
        {MAKEINTRESOURCEW(14), L"IDI_ICON1"},        // the icon group
        {MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1)}, // the manifest
    };
    for (const auto& [type, name] : resources) {
        std::vector<WORD> languages;
        EnumResourceLanguagesW(nullptr, type, name, AddLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        EXPECT_EQ(languages, std::vector<WORD>{0x0411})
            << "resource type " << reinterpret_cast<std::uintptr_t>(type);
    }
}

TEST(ManifestResource, AsksForPerMonitorAwarenessAndCommonControls6) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    const std::string manifest(text, SizeofResource(nullptr, found));
    for (const char* needle :
         {"PerMonitorV2", "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\""}) {
        EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
    }
}

} // namespace
