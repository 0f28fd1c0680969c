// Locating Virel.exe for the res tests; see virel_exe.h.
#include "tests/res/virel_exe.h"

#include <cstdio>

// Builds the path of Virel.exe from an environment override or else from the test executable's own
// location, and reads files in binary chunks.
std::wstring VirelExePath()
{
    wchar_t unixPath[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"VIREL_EXE", unixPath, MAX_PATH);
    // Zero means unset or empty, MAX_PATH or more that the value did not fit; both fall through.
    if (length > 0 && length < MAX_PATH) {
        std::wstring path = L"Z:";
        for (wchar_t* c = unixPath; *c != 0; c++)
            path.push_back(*c == L'/' ? L'\\' : *c);
        return path;
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    // Keeps the last backslash: C:\t\a.exe becomes C:\t\, giving C:\t\..\bin\Virel.exe.
    path.resize(path.find_last_of(L'\\') + 1);
    return path + L"..\\bin\\Virel.exe";
}

std::vector<unsigned char> ReadWholeFile(const std::wstring& path)
{
    std::vector<unsigned char> bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return bytes;
    unsigned char chunk[65536];
    size_t count;
    while ((count = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    fclose(file);
    return bytes;
}
