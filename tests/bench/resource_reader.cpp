// Reading a module's resources back; see resource_reader.h.
#include "tests/bench/resource_reader.h"

#include <cstring>

Bytes ResourceBytes(HMODULE module, LPCWSTR type, int id, WORD language)
{
    Bytes bytes;
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
    if (found == nullptr)
        return bytes;
    HGLOBAL loaded = LoadResource(module, found);
    bytes.data = static_cast<const unsigned char*>(LockResource(loaded));
    bytes.size = SizeofResource(module, found);
    return bytes;
}

static BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR set)
{
    reinterpret_cast<std::set<WORD>*>(set)->insert(language);
    return TRUE;
}

std::set<WORD> ResourceLanguages(HMODULE module, LPCWSTR type, int id)
{
    std::set<WORD> languages;
    EnumResourceLanguagesW(module, type, MAKEINTRESOURCEW(id), CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

static uint32_t Take(ByteReader* in, size_t size)
{
    if (in->position + size > in->bytes.size) {
        in->overrun = true;
        in->position = in->bytes.size;
        return 0;
    }
    uint32_t value = 0;
    std::memcpy(&value, in->bytes.data + in->position, size);
    in->position += size;
    return value;
}

uint8_t ReadByte(ByteReader* in)
{
    return static_cast<uint8_t>(Take(in, 1));
}

uint16_t ReadWord(ByteReader* in)
{
    return static_cast<uint16_t>(Take(in, 2));
}

uint32_t ReadDword(ByteReader* in)
{
    return Take(in, 4);
}

void AlignTo4(ByteReader* in)
{
    in->position = (in->position + 3) & ~static_cast<size_t>(3);
}

std::wstring ReadString(ByteReader* in)
{
    std::wstring text;
    for (uint16_t unit = ReadWord(in); unit != 0 && !in->overrun; unit = ReadWord(in))
        text.push_back(static_cast<wchar_t>(unit));
    return text;
}

std::wstring ReadNameOrOrdinal(ByteReader* in)
{
    uint16_t first = ReadWord(in);
    if (first == 0x0000)
        return L"";
    if (first == 0xFFFF)
        return L"#" + std::to_wstring(ReadWord(in));
    std::wstring text(1, static_cast<wchar_t>(first));
    return text + ReadString(in);
}

DialogRecord ReadDialogEx(ByteReader* in)
{
    DialogRecord d{};
    d.version = ReadWord(in);
    d.signature = ReadWord(in);
    d.helpId = ReadDword(in);
    d.exStyle = ReadDword(in);
    d.style = ReadDword(in);
    d.itemCount = ReadWord(in);
    d.x = static_cast<int16_t>(ReadWord(in));
    d.y = static_cast<int16_t>(ReadWord(in));
    d.cx = static_cast<int16_t>(ReadWord(in));
    d.cy = static_cast<int16_t>(ReadWord(in));
    d.menu = ReadNameOrOrdinal(in);
    d.className = ReadNameOrOrdinal(in);
    d.title = ReadString(in);
    if (d.style & (DS_SETFONT | DS_SHELLFONT)) {
        d.pointSize = ReadWord(in);
        d.weight = ReadWord(in);
        d.italic = ReadByte(in);
        d.charset = ReadByte(in);
        d.face = ReadString(in);
    }
    for (int i = 0; i < d.itemCount && !in->overrun; i++) {
        AlignTo4(in);
        ControlRecord c{};
        c.helpId = ReadDword(in);
        c.exStyle = ReadDword(in);
        c.style = ReadDword(in);
        c.x = static_cast<int16_t>(ReadWord(in));
        c.y = static_cast<int16_t>(ReadWord(in));
        c.cx = static_cast<int16_t>(ReadWord(in));
        c.cy = static_cast<int16_t>(ReadWord(in));
        c.id = ReadDword(in);
        c.className = ReadNameOrOrdinal(in);
        c.title = ReadNameOrOrdinal(in);
        c.extraCount = ReadWord(in);
        in->position += c.extraCount;
        d.controls.push_back(c);
    }
    d.end = in->position;
    return d;
}

bool ReadVersionNode(const Bytes& all, size_t start, VersionNode* node)
{
    ByteReader in{all, start};
    uint16_t length = ReadWord(&in);
    node->valueLength = ReadWord(&in);
    node->type = ReadWord(&in);
    node->key = ReadString(&in);
    AlignTo4(&in);
    size_t end = start + length;
    if (in.overrun || length < 6 || end > all.size)
        return false;
    size_t valueBytes = node->type == 1 ? node->valueLength * 2u : node->valueLength;
    if (in.position + valueBytes > end)
        return false;
    node->value = Bytes{all.data + in.position, valueBytes};
    in.position += valueBytes;
    AlignTo4(&in);
    while (in.position < end) {
        VersionNode child;
        if (!ReadVersionNode(all, in.position, &child))
            return false;
        uint16_t childLength;
        std::memcpy(&childLength, all.data + in.position, 2);
        in.position += childLength;
        AlignTo4(&in);
        node->children.push_back(child);
    }
    return true;
}

const VersionNode* VersionChild(const VersionNode& node, const std::wstring& key)
{
    for (const VersionNode& child : node.children) {
        if (child.key == key)
            return &child;
    }
    return nullptr;
}
