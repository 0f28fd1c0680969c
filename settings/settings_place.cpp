// The folder decisions of settings_place.h, without Win32.
#include "settings/settings_place.h"

#include <cwchar>

static bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The length without the separators at the end.
static size_t TrimmedLength(const wchar_t* path)
{
    size_t length = wcslen(path);
    while (length > 0 && IsSeparator(path[length - 1]))
        length--;
    return length;
}

// The file system folds case; the system's own folders have ASCII names.
static wchar_t FoldCase(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

static bool SameFolder(const wchar_t* one, const wchar_t* other)
{
    size_t length = TrimmedLength(one);
    if (length == 0 || length != TrimmedLength(other))
        return false;
    for (size_t i = 0; i < length; i++) {
        if (FoldCase(one[i]) != FoldCase(other[i]) && !(IsSeparator(one[i]) && IsSeparator(other[i])))
            return false;
    }
    return true;
}

bool IsOneOfFolders(const wchar_t* folder, const wchar_t* const* among, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (among[i] != nullptr && SameFolder(folder, among[i]))
            return true;
    }
    return false;
}

size_t FolderPartLength(const wchar_t* path)
{
    size_t length = wcslen(path);
    while (length > 0 && !IsSeparator(path[length - 1]))
        length--;
    if (length == 0)
        return 0;
    // "C:" alone is the current folder of drive C, not its root.
    bool driveRoot = length >= 2 && path[length - 2] == L':';
    return driveRoot ? length : length - 1;
}
