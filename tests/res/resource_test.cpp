// The resources of the built Virel.exe, read back as the program and the
// system read them: the three dialog templates byte by byte, the tray menu,
// the icon group, the manifest, the version information, and the language of
// each.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/res/virel_exe.h"

namespace {

const WORD Japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);     // 1041
const WORD EnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033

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

struct Bytes {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

Bytes Resource(LPCWSTR type, int id, WORD language)
{
    Bytes bytes;
    HRSRC found = FindResourceExW(Module, type, MAKEINTRESOURCEW(id), language);
    if (found == nullptr)
        return bytes;
    HGLOBAL loaded = LoadResource(Module, found);
    bytes.data = static_cast<const unsigned char*>(LockResource(loaded));
    bytes.size = SizeofResource(Module, found);
    return bytes;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR set)
{
    reinterpret_cast<std::set<WORD>*>(set)->insert(language);
    return TRUE;
}

std::set<WORD> Languages(LPCWSTR type, int id)
{
    std::set<WORD> languages;
    EnumResourceLanguagesW(Module, type, MAKEINTRESOURCEW(id), CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

// Sequential reader over resource bytes; reading past the end sets `overrun`
// and yields zeros, so a short resource fails the checks instead of crashing.
struct Reader {
    Bytes bytes;
    size_t position = 0;
    bool overrun = false;

    uint32_t Take(size_t size)
    {
        if (position + size > bytes.size) {
            overrun = true;
            position = bytes.size;
            return 0;
        }
        uint32_t value = 0;
        std::memcpy(&value, bytes.data + position, size);
        position += size;
        return value;
    }
    uint16_t Word() { return static_cast<uint16_t>(Take(2)); }
    uint32_t Dword() { return Take(4); }
    uint8_t Byte() { return static_cast<uint8_t>(Take(1)); }
    void AlignTo4() { position = (position + 3) & ~static_cast<size_t>(3); }
    std::wstring String()
    {
        std::wstring text;
        for (uint16_t unit = Word(); unit != 0 && !overrun; unit = Word())
            text.push_back(static_cast<wchar_t>(unit));
        return text;
    }
    // sz_Or_Ord: "" for 0x0000, "#n" for an ordinal, else the string itself.
    std::wstring NameOrOrdinal()
    {
        uint16_t first = Word();
        if (first == 0x0000)
            return L"";
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Word());
        std::wstring text(1, static_cast<wchar_t>(first));
        return text + String();
    }
};

// ---- dialog templates ----

struct ControlRecord {
    uint32_t helpId, exStyle, style;
    int16_t x, y, cx, cy;
    uint32_t id;
    std::wstring className, title;
    uint16_t extraCount;
};

struct DialogRecord {
    uint16_t version, signature;
    uint32_t helpId, exStyle, style;
    uint16_t itemCount;
    int16_t x, y, cx, cy;
    std::wstring menu, className, title;
    uint16_t pointSize, weight;
    uint8_t italic, charset;
    std::wstring face;
    std::vector<ControlRecord> controls;
    size_t end;
};

DialogRecord ReadDialogEx(Reader& in)
{
    DialogRecord d{};
    d.version = in.Word();
    d.signature = in.Word();
    d.helpId = in.Dword();
    d.exStyle = in.Dword();
    d.style = in.Dword();
    d.itemCount = in.Word();
    d.x = static_cast<int16_t>(in.Word());
    d.y = static_cast<int16_t>(in.Word());
    d.cx = static_cast<int16_t>(in.Word());
    d.cy = static_cast<int16_t>(in.Word());
    d.menu = in.NameOrOrdinal();
    d.className = in.NameOrOrdinal();
    d.title = in.String();
    if (d.style & (DS_SETFONT | DS_SHELLFONT)) {
        d.pointSize = in.Word();
        d.weight = in.Word();
        d.italic = in.Byte();
        d.charset = in.Byte();
        d.face = in.String();
    }
    for (int i = 0; i < d.itemCount && !in.overrun; i++) {
        in.AlignTo4();
        ControlRecord c{};
        c.helpId = in.Dword();
        c.exStyle = in.Dword();
        c.style = in.Dword();
        c.x = static_cast<int16_t>(in.Word());
        c.y = static_cast<int16_t>(in.Word());
        c.cx = static_cast<int16_t>(in.Word());
        c.cy = static_cast<int16_t>(in.Word());
        c.id = in.Dword();
        c.className = in.NameOrOrdinal();
        c.title = in.NameOrOrdinal();
        c.extraCount = in.Word();
        in.position += c.extraCount;
        d.controls.push_back(c);
    }
    d.end = in.position;
    return d;
}

struct DialogExpectation {
    int id;
    uint32_t exStyle, style;
    int16_t cx, cy;
    uint16_t pointSize;
    int controlCount;
    int16_t staticX, staticY, staticCx, staticCy;
};

// Settings / key change dialog, then the two probe popups.
const DialogExpectation Dialogs[] = {
    {IDD_SETTINGS, WS_EX_APPWINDOW, 0x00CA08C8, 128, 67, 9, 0, 0, 0, 0, 0},
    {IDD_PROBE_RUNNING, 0, 0x880008C8, 150, 41, 12, 1, 0, 12, 150, 16},
    {IDD_PROBE_RESULT, 0, 0x880008C8, 150, 40, 12, 1, 0, 16, 150, 8},
};

TEST_F(ResourceTest, DialogTemplatesHoldExactlyTheGivenRecords)
{
    for (const DialogExpectation& e : Dialogs) {
        SCOPED_TRACE("dialog " + std::to_string(e.id));
        EXPECT_EQ(std::set<WORD>{Japanese}, Languages(RT_DIALOG, e.id));
        Reader in{Resource(RT_DIALOG, e.id, Japanese)};
        ASSERT_NE(nullptr, in.bytes.data);
        DialogRecord d = ReadDialogEx(in);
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
        EXPECT_EQ(0x50020001u, c.style) << std::hex << "0x" << c.style;
        EXPECT_EQ(e.staticX, c.x);
        EXPECT_EQ(e.staticY, c.y);
        EXPECT_EQ(e.staticCx, c.cx);
        EXPECT_EQ(e.staticCy, c.cy);
        EXPECT_EQ(0xFFFFFFFFu, c.id);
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
    EXPECT_EQ(std::set<WORD>{Japanese}, Languages(RT_MENU, IDR_TRAYMENU));
    HMENU menu = LoadMenuW(Module, MAKEINTRESOURCEW(IDR_TRAYMENU));
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(1, GetMenuItemCount(menu));
    MenuItem popup = ItemAt(menu, 0);
    EXPECT_EQ(L"DUMMY", popup.text);
    ASSERT_NE(nullptr, popup.submenu);

    struct {
        UINT id;
        const wchar_t* text;
    } const expected[] = {
        {IDM_KEY_SETTINGS, L"キー設定(&S)"},
        {IDM_EXIT, L"終了(&X)"},
    };
    ASSERT_EQ(2, GetMenuItemCount(popup.submenu));
    for (UINT i = 0; i < 2; i++) {
        MenuItem item = ItemAt(popup.submenu, i);
        EXPECT_EQ(expected[i].id, item.id) << "position " << i;
        EXPECT_EQ(expected[i].text, item.text) << "position " << i;
        EXPECT_EQ(static_cast<UINT>(MFT_STRING), item.type) << "position " << i;
        EXPECT_EQ(nullptr, item.submenu) << "position " << i;
    }
    static_assert(IDM_EXIT == 40001, "the Exit item's command");
    static_assert(IDM_KEY_SETTINGS == 40006, "the settings item's command");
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
    EXPECT_EQ(std::set<WORD>{Japanese}, Languages(RT_GROUP_ICON, IDI_APP));
    Reader group{Resource(RT_GROUP_ICON, IDI_APP, Japanese)};
    ASSERT_NE(nullptr, group.bytes.data);
    EXPECT_EQ(0, group.Word());
    EXPECT_EQ(1, group.Word());  // icons, not cursors
    ASSERT_EQ(2, group.Word());
    const int sizes[] = {32, 16};
    for (int size : sizes) {
        SCOPED_TRACE("image " + std::to_string(size));
        EXPECT_EQ(size, group.Byte());
        EXPECT_EQ(size, group.Byte());
        EXPECT_EQ(16, group.Byte());  // colours
        EXPECT_EQ(0, group.Byte());
        EXPECT_EQ(1, group.Word());  // planes
        EXPECT_EQ(4, group.Word());  // bits per pixel
        uint32_t byteCount = group.Dword();
        int imageId = group.Word();
        ASSERT_FALSE(group.overrun);

        Reader image{Resource(RT_ICON, imageId, Japanese)};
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
            static_cast<HICON>(LoadImageW(Module, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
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

struct XmlElement {
    std::string path;  // names from the root, joined by '/'
    std::map<std::string, std::string> attributes;
    std::string text;
};

// Just enough XML for a manifest: elements, attributes, text; skips the
// declaration and comments. Returns false on text it does not understand.
bool ParseXml(const std::string& xml, std::vector<XmlElement>& elements)
{
    std::vector<std::string> names;
    std::vector<size_t> open;  // index into elements of each open element
    size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] != '<') {
            size_t next = xml.find('<', i);
            if (next == std::string::npos)
                next = xml.size();
            if (!open.empty())
                elements[open.back()].text += xml.substr(i, next - i);
            i = next;
            continue;
        }
        if (xml.compare(i, 4, "<!--") == 0) {
            size_t end = xml.find("-->", i);
            if (end == std::string::npos)
                return false;
            i = end + 3;
            continue;
        }
        if (xml.compare(i, 2, "<?") == 0) {
            size_t end = xml.find("?>", i);
            if (end == std::string::npos)
                return false;
            i = end + 2;
            continue;
        }
        size_t end = xml.find('>', i);
        if (end == std::string::npos)
            return false;
        std::string tag = xml.substr(i + 1, end - i - 1);
        i = end + 1;
        if (!tag.empty() && tag[0] == '/') {
            if (names.empty() || names.back() != tag.substr(1))
                return false;
            names.pop_back();
            open.pop_back();
            continue;
        }
        bool selfClosing = !tag.empty() && tag.back() == '/';
        if (selfClosing)
            tag.pop_back();
        size_t p = tag.find_first_of(" \t\r\n");
        std::string name = tag.substr(0, p);
        XmlElement element;
        for (const std::string& parent : names)
            element.path += parent + "/";
        element.path += name;
        while (p != std::string::npos && p < tag.size()) {
            p = tag.find_first_not_of(" \t\r\n", p);
            if (p == std::string::npos)
                break;
            size_t equals = tag.find('=', p);
            if (equals == std::string::npos || equals + 1 >= tag.size() || tag[equals + 1] != '"')
                return false;
            size_t close = tag.find('"', equals + 2);
            if (close == std::string::npos)
                return false;
            element.attributes[tag.substr(p, equals - p)] = tag.substr(equals + 2, close - equals - 2);
            p = close + 1;
        }
        elements.push_back(element);
        if (!selfClosing) {
            names.push_back(name);
            open.push_back(elements.size() - 1);
        }
    }
    return names.empty();
}

std::vector<const XmlElement*> Find(const std::vector<XmlElement>& elements, const std::string& path)
{
    std::vector<const XmlElement*> found;
    for (const XmlElement& element : elements) {
        if (element.path == path)
            found.push_back(&element);
    }
    return found;
}

TEST_F(ResourceTest, ManifestSelectsCommonControls6AndDeclaresWindows10)
{
    EXPECT_EQ(std::set<WORD>{EnglishUs}, Languages(RT_MANIFEST, 1));
    Bytes bytes = Resource(RT_MANIFEST, 1, EnglishUs);
    ASSERT_NE(nullptr, bytes.data);
    std::string text(reinterpret_cast<const char*>(bytes.data), bytes.size);
    std::vector<XmlElement> xml;
    ASSERT_TRUE(ParseXml(text, xml)) << text;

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
        std::vector<const XmlElement*> found = Find(xml, e.path);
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
    for (const XmlElement* os : Find(xml, "assembly/compatibility/application/supportedOS"))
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

struct VersionNode {
    std::wstring key;
    uint16_t valueLength, type;
    Bytes value;
    std::vector<VersionNode> children;
};

// One VS_VERSIONINFO-style block: length, value length, type, key, value,
// children, each part aligned to 4 bytes from the start of the resource.
bool ReadVersionNode(const Bytes& all, size_t start, VersionNode& node)
{
    Reader in{all, start};
    uint16_t length = in.Word();
    node.valueLength = in.Word();
    node.type = in.Word();
    node.key = in.String();
    in.AlignTo4();
    size_t end = start + length;
    if (in.overrun || length < 6 || end > all.size)
        return false;
    size_t valueBytes = node.type == 1 ? node.valueLength * 2u : node.valueLength;
    if (in.position + valueBytes > end)
        return false;
    node.value = Bytes{all.data + in.position, valueBytes};
    in.position += valueBytes;
    in.AlignTo4();
    while (in.position < end) {
        VersionNode child;
        if (!ReadVersionNode(all, in.position, child))
            return false;
        uint16_t childLength;
        std::memcpy(&childLength, all.data + in.position, 2);
        in.position += childLength;
        in.AlignTo4();
        node.children.push_back(child);
    }
    return true;
}

const VersionNode* Child(const VersionNode& node, const std::wstring& key)
{
    for (const VersionNode& child : node.children) {
        if (child.key == key)
            return &child;
    }
    return nullptr;
}

TEST_F(ResourceTest, VersionInformationIs220InJapanese)
{
    EXPECT_EQ(std::set<WORD>{Japanese}, Languages(RT_VERSION, 1));
    Bytes bytes = Resource(RT_VERSION, 1, Japanese);
    ASSERT_NE(nullptr, bytes.data);
    VersionNode root;
    ASSERT_TRUE(ReadVersionNode(bytes, 0, root));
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

    const VersionNode* strings = Child(root, L"StringFileInfo");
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

    const VersionNode* variables = Child(root, L"VarFileInfo");
    ASSERT_NE(nullptr, variables);
    const VersionNode* translation = Child(*variables, L"Translation");
    ASSERT_NE(nullptr, translation);
    ASSERT_EQ(4u, translation->value.size);
    uint16_t language, codePage;
    std::memcpy(&language, translation->value.data, 2);
    std::memcpy(&codePage, translation->value.data + 2, 2);
    EXPECT_EQ(0x0411, language);
    EXPECT_EQ(1200, codePage);
}

}  // namespace
