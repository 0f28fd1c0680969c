// The resources of the built Virel.exe, read back as the program and the
// system read them (tests/bench/resource_reader.h, xml_reader.h): each at its
// fixed number in its one language (tests/fixed_numbers.h), the three dialog
// templates byte by byte, the tray menu, the icon group, the manifest and the
// version information.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/bench/resource_reader.h"
#include "tests/bench/xml_reader.h"
#include "tests/fixed_numbers.h"
#include "tests/res/virel_exe.h"

namespace {

// The row of a type that the exe holds once.
const FixedResource& FixedOf(LPCWSTR type)
{
    for (const FixedResource& fixed : FixedResources) {
        if (fixed.type == type)
            return fixed;
    }
    return FixedResources[0];
}

HMODULE Module;

class ResourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Module =
            LoadLibraryExW(VirelExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite()
    {
        if (Module != nullptr)
            FreeLibrary(Module);
        Module = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(nullptr, Module) << "cannot load " << testing::PrintToString(VirelExePath()) << ", error "
                                   << GetLastError();
    }
};

Bytes Resource(const FixedResource& fixed)
{
    return ResourceBytes(Module, fixed.type, fixed.id, fixed.language);
}

TEST_F(ResourceTest, EachResourceIsAtItsFixedNumberInItsOneLanguage)
{
    for (const FixedResource& fixed : FixedResources) {
        SCOPED_TRACE(fixed.what);
        EXPECT_EQ(std::set<WORD>{fixed.language}, ResourceLanguages(Module, fixed.type, fixed.id));
        EXPECT_NE(nullptr, Resource(fixed).data);
    }
}

TEST_F(ResourceTest, DialogTemplatesHoldExactlyTheGivenRecords)
{
    for (const FixedResource& fixed : FixedResources) {
        if (fixed.type != RT_DIALOG)
            continue;
        const TemplateNumbers& e = fixed.dialog;
        SCOPED_TRACE(fixed.what);
        ByteReader in{Resource(fixed)};
        ASSERT_NE(nullptr, in.bytes.data);
        DialogRecord d = ReadDialogEx(&in);
        ASSERT_FALSE(in.overrun);
        EXPECT_EQ(1, d.version);
        EXPECT_EQ(0xFFFF, d.signature);
        EXPECT_EQ(0u, d.helpId);
        EXPECT_EQ(e.exStyle, d.exStyle);
        EXPECT_EQ(e.style, d.style) << std::hex << "0x" << d.style;
        EXPECT_EQ(e.controlCount, d.itemCount);
        EXPECT_EQ(0, d.x);
        EXPECT_EQ(0, d.y);
        EXPECT_EQ(e.cx, d.cx);
        EXPECT_EQ(e.cy, d.cy);
        EXPECT_EQ(L"", d.menu);
        EXPECT_EQ(L"", d.className);  // the standard dialog class
        EXPECT_EQ(L"", d.title);
        EXPECT_EQ(e.pointSize, d.pointSize);
        EXPECT_EQ(0, d.weight);
        EXPECT_EQ(0, d.italic);
        EXPECT_EQ(0, d.charset);
        EXPECT_EQ(L"MS Shell Dlg", d.face);
        EXPECT_LT(in.bytes.size - d.end, 4u) << "bytes after the template";
        if (e.controlCount != 1 || d.controls.size() != 1)
            continue;
        const ControlRecord& c = d.controls[0];
        EXPECT_EQ(0u, c.helpId);
        EXPECT_EQ(0u, c.exStyle);
        EXPECT_EQ(PopupStaticStyle, c.style) << std::hex << "0x" << c.style;
        EXPECT_EQ(e.staticX, c.x);
        EXPECT_EQ(e.staticY, c.y);
        EXPECT_EQ(e.staticCx, c.cx);
        EXPECT_EQ(e.staticCy, c.cy);
        EXPECT_EQ(PopupStaticId, c.id);
        EXPECT_EQ(L"#130", c.className);  // the predefined Static atom 0x0082
        EXPECT_EQ(L"", c.title);
        EXPECT_EQ(0, c.extraCount);
    }
}

// ---- menu ----

struct MenuItem {
    std::wstring text;
    UINT id;
    UINT type;
    HMENU submenu;
};

MenuItem ItemAt(HMENU menu, UINT position)
{
    wchar_t text[64] = {};
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 64;
    if (!GetMenuItemInfoW(menu, position, TRUE, &info))
        return MenuItem{L"(none)", 0, 0, nullptr};
    return MenuItem{text, info.wID, info.fType, info.hSubMenu};
}

TEST_F(ResourceTest, TrayMenuIsOnePopupWithSettingsThenExit)
{
    HMENU menu = LoadMenuW(Module, MAKEINTRESOURCEW(FixedOf(RT_MENU).id));
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(1, GetMenuItemCount(menu));
    MenuItem popup = ItemAt(menu, 0);
    EXPECT_EQ(L"DUMMY", popup.text);
    ASSERT_NE(nullptr, popup.submenu);

    ASSERT_EQ(2, GetMenuItemCount(popup.submenu));
    for (UINT i = 0; i < 2; i++) {
        MenuItem item = ItemAt(popup.submenu, i);
        EXPECT_EQ(TrayMenuCommands[i].id, item.id) << "position " << i;
        EXPECT_EQ(TrayMenuCommands[i].text, item.text) << "position " << i;
        EXPECT_EQ(static_cast<UINT>(MFT_STRING), item.type) << "position " << i;
        EXPECT_EQ(nullptr, item.submenu) << "position " << i;
    }
    DestroyMenu(menu);
}

// ---- icon ----

const uint8_t VgaPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

TEST_F(ResourceTest, IconGroupHas32And16PixelImagesOf16Colours)
{
    const FixedResource& fixed = FixedOf(RT_GROUP_ICON);
    ByteReader group{Resource(fixed)};
    ASSERT_NE(nullptr, group.bytes.data);
    EXPECT_EQ(0, ReadWord(&group));
    EXPECT_EQ(1, ReadWord(&group));  // icons, not cursors
    ASSERT_EQ(2, ReadWord(&group));
    const int sizes[] = {32, 16};
    for (int size : sizes) {
        SCOPED_TRACE("image " + std::to_string(size));
        EXPECT_EQ(size, ReadByte(&group));
        EXPECT_EQ(size, ReadByte(&group));
        EXPECT_EQ(16, ReadByte(&group));  // colours
        EXPECT_EQ(0, ReadByte(&group));
        EXPECT_EQ(1, ReadWord(&group));  // planes
        EXPECT_EQ(4, ReadWord(&group));  // bits per pixel
        uint32_t byteCount = ReadDword(&group);
        int imageId = ReadWord(&group);
        ASSERT_FALSE(group.overrun);

        ByteReader image{ResourceBytes(Module, RT_ICON, imageId, fixed.language)};
        ASSERT_NE(nullptr, image.bytes.data);
        EXPECT_EQ(byteCount, image.bytes.size);
        ASSERT_GE(image.bytes.size, sizeof(BITMAPINFOHEADER) + 64u);
        BITMAPINFOHEADER header;
        std::memcpy(&header, image.bytes.data, sizeof header);
        EXPECT_EQ(40u, header.biSize);
        EXPECT_EQ(size, header.biWidth);
        EXPECT_EQ(2 * size, header.biHeight);  // colour bitmap and AND mask
        EXPECT_EQ(1, header.biPlanes);
        EXPECT_EQ(4, header.biBitCount);
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), header.biCompression);
        const unsigned char* palette = image.bytes.data + sizeof header;
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(VgaPalette[i][2], palette[4 * i]) << "colour " << i;
            EXPECT_EQ(VgaPalette[i][1], palette[4 * i + 1]) << "colour " << i;
            EXPECT_EQ(VgaPalette[i][0], palette[4 * i + 2]) << "colour " << i;
        }
        size_t xorSize = static_cast<size_t>(size) * size / 2;
        size_t andStride = 4;  // 16 and 32 pixels both fit one DWORD per row
        EXPECT_EQ(sizeof header + 64 + xorSize + andStride * size, image.bytes.size);

        // The corners show the screen through, the centre is drawn.
        const unsigned char* mask = image.bytes.data + sizeof header + 64 + xorSize;
        const unsigned char* topRow = mask + andStride * (size - 1);  // rows run bottom-up
        EXPECT_TRUE(topRow[0] & 0x80) << "top-left corner is not transparent";
        int centre = size / 2;
        const unsigned char* middleRow = mask + andStride * centre;
        EXPECT_FALSE(middleRow[centre / 8] & (0x80 >> (centre % 8))) << "centre is transparent";
    }

    // What start-up does with the group: both sizes load as icons.
    for (int size : sizes) {
        HICON icon =
            static_cast<HICON>(LoadImageW(Module, MAKEINTRESOURCEW(fixed.id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(nullptr, icon) << size;
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour = {};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(size, colour.bmWidth);
        EXPECT_EQ(size, colour.bmHeight);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

// ---- manifest ----

TEST_F(ResourceTest, ManifestSelectsCommonControls6AndDeclaresWindows10)
{
    Bytes bytes = Resource(FixedOf(RT_MANIFEST));
    ASSERT_NE(nullptr, bytes.data);
    std::string text(reinterpret_cast<const char*>(bytes.data), bytes.size);
    std::vector<XmlElement> xml;
    ASSERT_TRUE(ParseXml(text, &xml)) << text;

    struct {
        const char* path;
        std::map<std::string, std::string> attributes;
        const char* text;  // null: not looked at
    } const expected[] = {
        {"assembly", {{"xmlns", "urn:schemas-microsoft-com:asm.v1"}, {"manifestVersion", "1.0"}}, nullptr},
        {"assembly/dependency/dependentAssembly/assemblyIdentity",
         {{"type", "win32"},
          {"name", "Microsoft.Windows.Common-Controls"},
          {"version", "6.0.0.0"},
          {"processorArchitecture", "*"},
          {"publicKeyToken", "6595b64144ccf1df"},
          {"language", "*"}},
         nullptr},
        {"assembly/trustInfo", {{"xmlns", "urn:schemas-microsoft-com:asm.v3"}}, nullptr},
        {"assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel",
         {{"level", "asInvoker"}, {"uiAccess", "false"}},
         nullptr},
        {"assembly/application", {{"xmlns", "urn:schemas-microsoft-com:asm.v3"}}, nullptr},
        {"assembly/application/windowsSettings/gdiScaling",
         {{"xmlns", "http://schemas.microsoft.com/SMI/2017/WindowsSettings"}},
         "true"},
        {"assembly/compatibility", {{"xmlns", "urn:schemas-microsoft-com:compatibility.v1"}}, nullptr},
    };
    for (const auto& e : expected) {
        std::vector<const XmlElement*> found = FindXmlElements(xml, e.path);
        ASSERT_EQ(1u, found.size()) << e.path;
        for (const auto& [name, value] : e.attributes) {
            auto attribute = found[0]->attributes.find(name);
            ASSERT_NE(found[0]->attributes.end(), attribute) << e.path << " lacks " << name;
            EXPECT_EQ(value, attribute->second) << e.path << " " << name;
        }
        if (e.text != nullptr) {
            EXPECT_EQ(e.text, found[0]->text) << e.path;
        }
    }

    std::set<std::string> systems;
    for (const XmlElement* os : FindXmlElements(xml, "assembly/compatibility/application/supportedOS"))
        systems.insert(os->attributes.at("Id"));
    const std::set<std::string> expectedSystems = {
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10
    };
    EXPECT_EQ(expectedSystems, systems);
}

// ---- version information ----

TEST_F(ResourceTest, VersionInformationIs220InJapanese)
{
    Bytes bytes = Resource(FixedOf(RT_VERSION));
    ASSERT_NE(nullptr, bytes.data);
    VersionNode root;
    ASSERT_TRUE(ReadVersionNode(bytes, 0, &root));
    EXPECT_EQ(L"VS_VERSION_INFO", root.key);

    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), root.value.size);
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, root.value.data, sizeof fixed);
    EXPECT_EQ(0xFEEF04BDu, fixed.dwSignature);
    EXPECT_EQ(0x00020002u, fixed.dwFileVersionMS);
    EXPECT_EQ(0u, fixed.dwFileVersionLS);
    EXPECT_EQ(0x00020002u, fixed.dwProductVersionMS);
    EXPECT_EQ(0u, fixed.dwProductVersionLS);
    EXPECT_EQ(0u, fixed.dwFileFlags);
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed.dwFileType);
    EXPECT_EQ(static_cast<DWORD>(VOS_NT_WINDOWS32), fixed.dwFileOS);
    EXPECT_EQ(0u, fixed.dwFileDateMS);  // no build date: reproducible bytes
    EXPECT_EQ(0u, fixed.dwFileDateLS);

    const VersionNode* strings = VersionChild(root, L"StringFileInfo");
    ASSERT_NE(nullptr, strings);
    ASSERT_EQ(1u, strings->children.size());
    const VersionNode& table = strings->children[0];
    EXPECT_EQ(L"041104B0", table.key);
    std::map<std::wstring, std::wstring> values;
    for (const VersionNode& value : table.children) {
        std::wstring text(reinterpret_cast<const wchar_t*>(value.value.data), value.value.size / 2);
        values[value.key] = text.c_str();  // without the terminator
    }
    const std::map<std::wstring, std::wstring> expected = {
        {L"FileDescription", L"Virel"},
        {L"ProductName", L"Virel"},
        {L"FileVersion", L"2.2.0.0"},
        {L"ProductVersion", L"2.2.0.0"},
        {L"InternalName", L"Virel"},
        {L"OriginalFilename", L"Virel.exe"},
        {L"LegalCopyright", L"Copyright (c) 2026 The Virel developers"},
    };
    EXPECT_EQ(expected, values);

    const VersionNode* variables = VersionChild(root, L"VarFileInfo");
    ASSERT_NE(nullptr, variables);
    const VersionNode* translation = VersionChild(*variables, L"Translation");
    ASSERT_NE(nullptr, translation);
    ASSERT_EQ(4u, translation->value.size);
    uint16_t language, codePage;
    std::memcpy(&language, translation->value.data, 2);
    std::memcpy(&codePage, translation->value.data + 2, 2);
    EXPECT_EQ(0x0411, language);
    EXPECT_EQ(1200, codePage);
}

}  // namespace
