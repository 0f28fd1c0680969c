// Running the real Virel.exe from a test as a user would start it: its own
// process and current directory, found again through its hidden main window
// (class and title "Virel v2.2"). Also the small file and folder chores the
// end-to-end tests and benchmarks share.
#pragma once

#include <windows.h>

#include <string>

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

// A new empty folder under the system's temporary folder.
std::wstring MakeTempFolder(const wchar_t* prefix);
// Removes a folder and everything in it (read-only files included).
void RemoveFolderTree(const std::wstring& folder);
std::wstring JoinPath(const std::wstring& folder, const wchar_t* name);
// The folder of this executable (testbin\ for the tests and benchmarks).
std::wstring ThisExeFolder();
// UTF-16 text as UTF-8 bytes.
std::string Utf8Of(const std::wstring& text);
bool FileExists(const std::wstring& path);
// The whole file as bytes; false when it cannot be read.
bool ReadFileBytes(const std::wstring& path, std::string* bytes);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
