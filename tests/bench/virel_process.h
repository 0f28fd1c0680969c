// Running the real Virel.exe from a test as a user would start it: its own
// process and current directory, found again through its hidden main window
// (class and title ProgramTitle). Also the small file chores the end-to-end
// tests and benchmarks share, and (tests/bench/temp_folder.h) their
// temporary folders.
#pragma once

#include <windows.h>

#include <string>

#include "tests/bench/temp_folder.h"

struct VirelProcess {
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    DWORD processId = 0;
};

// Windows path of the built Virel.exe, from the VIREL_EXE environment variable
// that ctest sets (a Unix path, reached through Wine's Z: drive).
std::wstring BuiltVirelExePath();
// The Windows form of a Unix path (Z: drive).
std::wstring WindowsPathOfUnixPath(const std::string& unixPath);
// The Unix path of a Windows path, as Wine maps it (wine_get_unix_file_name);
// empty when it cannot.
std::string UnixPathOf(const std::wstring& windowsPath);

// Starts exePath with currentDirectory as its current directory. The
// environment (WINEDLLOVERRIDES among it) is inherited.
bool StartProcessIn(const std::wstring& exePath, const std::wstring& currentDirectory, VirelProcess* out);
// Waits for the process to end; true and *exitCode when it did within timeoutMs.
bool WaitForProcessExit(const VirelProcess& process, DWORD timeoutMs, DWORD* exitCode);
// Ends the process if it still runs (by its own handle) and closes the handles.
void EndProcess(VirelProcess* process);
// Runs a console program to its end (at most timeoutMs, then it is ended)
// and collects its standard output and error. True with *exitCode when it
// ended by itself.
bool RunCapturingOutput(const std::wstring& exePath, const std::wstring& arguments,
                        const std::wstring& currentDirectory, DWORD timeoutMs, std::string* output, DWORD* exitCode);

// The hidden main window of that process (visible or not), or null after timeoutMs.
HWND WaitForVirelMainWindow(DWORD processId, DWORD timeoutMs);

std::wstring JoinPath(const std::wstring& folder, const wchar_t* name);
// The folder of this executable (testbin\ for the tests and benchmarks).
std::wstring ThisExeFolder();
// UTF-16 text as UTF-8 bytes.
std::string Utf8Of(const std::wstring& text);
bool FileExists(const std::wstring& path);
// The whole file as bytes; false when it cannot be read.
bool ReadFileBytes(const std::wstring& path, std::string* bytes);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
