// Temporary folders of a test; see temp_folder.h.
#include "tests/bench/temp_folder.h"

#include <windows.h>

std::wstring MakeTempFolder(const wchar_t* prefix)
{
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    for (unsigned attempt = 0;; attempt++) {
        wchar_t name[MAX_PATH + 64] = {};
        wsprintfW(name, L"%s%s-%lu-%lu-%u", base, prefix, GetCurrentProcessId(), GetTickCount(), attempt);
        if (CreateDirectoryW(name, nullptr))
            return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return std::wstring();
    }
}

void RemoveFolderTree(const std::wstring& folder)
{
    if (folder.empty())
        return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolderTree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

bool EnterTempFolder(CurrentTempFolder* current, const wchar_t* prefix)
{
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    current->previous = previous;
    current->folder = MakeTempFolder(prefix);
    return !current->folder.empty() && SetCurrentDirectoryW(current->folder.c_str());
}

void LeaveTempFolder(CurrentTempFolder* current)
{
    if (!current->previous.empty())
        SetCurrentDirectoryW(current->previous.c_str());
    RemoveFolderTree(current->folder);
    *current = CurrentTempFolder();
}
