// Reading a module's resources back as the system reads them: the bytes and
// languages of a resource, and the binary formats of the dialog templates
// (DLGTEMPLATEEX) and the version information (VS_VERSIONINFO). A short or
// broken resource fails the checks built on these instead of crashing them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct Bytes {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// The resource's bytes in that language; data is null when there is none.
Bytes ResourceBytes(HMODULE module, LPCWSTR type, int id, WORD language);
// Every language the module holds the resource in.
std::set<WORD> ResourceLanguages(HMODULE module, LPCWSTR type, int id);

// A sequential reader over resource bytes: reading past the end sets
// overrun and yields zeros.
struct ByteReader {
    Bytes bytes;
    size_t position = 0;
    bool overrun = false;
};
uint8_t ReadByte(ByteReader* in);
uint16_t ReadWord(ByteReader* in);
uint32_t ReadDword(ByteReader* in);
void AlignTo4(ByteReader* in);
// A zero-terminated UTF-16 string.
std::wstring ReadString(ByteReader* in);
// sz_Or_Ord: "" for 0x0000, "#n" for an ordinal, else the string itself.
std::wstring ReadNameOrOrdinal(ByteReader* in);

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
    size_t end;  // where the template's last record ends
};

// A DLGTEMPLATEEX and its DLGITEMTEMPLATEEX records.
DialogRecord ReadDialogEx(ByteReader* in);

// ---- version information ----

struct VersionNode {
    std::wstring key;
    uint16_t valueLength, type;
    Bytes value;
    std::vector<VersionNode> children;
};

// One VS_VERSIONINFO-style block at start and its children: length, value
// length, type, key, value, children, each part aligned to 4 bytes from the
// start of the resource. False when a block does not fit.
bool ReadVersionNode(const Bytes& all, size_t start, VersionNode* node);
// The child of that key, or null.
const VersionNode* VersionChild(const VersionNode& node, const std::wstring& key);
