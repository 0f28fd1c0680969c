// Finding and reading the built Virel.exe, for the checks of its resources
// and of its PE image.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// VIREL_EXE (a Unix path, reached through Wine's Z: drive), else
// ..\bin\Virel.exe beside the folder of the running test executable.
std::wstring VirelExePath();

// The whole file; empty when it cannot be read.
std::vector<unsigned char> ReadWholeFile(const std::wstring& path);
