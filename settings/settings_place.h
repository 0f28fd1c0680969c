// Which folder holds Virel.dat. The current directory, as a user who starts
// Virel from its folder or from a shortcut expects; but the Run key and the
// Task Scheduler start programs with the system folder as their current
// directory, where no Virel.dat of the user's lies and none should be
// written, so from a system folder Virel keeps Virel.dat beside Virel.exe.
#pragma once

#include <cstddef>

// True when `folder` names one of the `count` folders of `among` (empty ones
// name nothing): letters A to Z in either case, and a trailing backslash or
// slash, make no difference.
bool IsOneOfFolders(const wchar_t* folder, const wchar_t* const* among, size_t count);

// The length of the folder part of a file's path, up to and without its last
// backslash or slash (with it for a drive's root, "C:\"); 0 when it has none.
size_t FolderPartLength(const wchar_t* path);
