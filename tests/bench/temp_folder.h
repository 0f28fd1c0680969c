// Temporary folders of a test, and a test's stay in one as its current
// directory. The folders lie in the lane's own prefix: each lane's wineserver
// hands the same process ids out again, so a folder named after the process
// alone may be one an earlier process of that id left behind.
#pragma once

#include <string>

// A new empty folder under the system's temporary folder, named after prefix;
// empty when none can be made.
std::wstring MakeTempFolder(const wchar_t* prefix);
// Removes a folder and everything in it (read-only files included).
void RemoveFolderTree(const std::wstring& folder);

// A new temporary folder that is the current directory for a while, and the
// current directory it replaced.
struct CurrentTempFolder {
    std::wstring folder;
    std::wstring previous;
};
// Makes the folder (named after prefix) and enters it; false when it cannot.
bool EnterTempFolder(CurrentTempFolder* current, const wchar_t* prefix);
// Goes back to the previous current directory and removes the folder with
// everything in it.
void LeaveTempFolder(CurrentTempFolder* current);
