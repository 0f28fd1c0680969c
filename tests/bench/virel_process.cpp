// Running Virel.exe from a test, and file chores; see virel_process.h.
#include "tests/bench/virel_process.h"

#include <cstdlib>
#include <vector>

#include "app/program_title.h"
#include "tests/bench/window_watch.h"

// Converts paths between their Unix and Windows forms, starts and ends child processes, and does
// file and folder work for them. A VirelProcess carries the handles of a started process:
// StartProcessIn fills it, WaitForProcessExit only looks at it, and EndProcess must finally close
// it. RunCapturingOutput goes through that whole cycle itself, with a pipe added for the output.
// Failures come back as false or as an empty string, not as exceptions of their own.
std::wstring WindowsPathOfUnixPath(const std::string& unixPath)
{
    // "/tmp/a" becomes "Z:\tmp\a". Going through unsigned char keeps bytes above 127 from being
    // sign-extended.
    std::wstring path = L"Z:";
    for (char c : unixPath)
        path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

std::string UnixPathOf(const std::wstring& windowsPath)
{
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    // Looked up at run time because only Wine's kernel32 exports this function; elsewhere the
    // lookup gives null and the result is empty.
    auto toUnix = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr)
        return std::string();
    char* unixPath = toUnix(windowsPath.c_str());
    if (unixPath == nullptr)
        return std::string();
    std::string path(unixPath);
    // Wine allocates the returned string on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return path;
}

// An unset and an empty variable are treated alike: both give an empty path, which callers can
// test for.
std::wstring BuiltVirelExePath()
{
    const char* unixPath = std::getenv("VIREL_EXE");
    if (unixPath == nullptr || unixPath[0] == 0)
        return std::wstring();
    return WindowsPathOfUnixPath(unixPath);
}

bool StartProcessIn(const std::wstring& exePath, const std::wstring& currentDirectory, VirelProcess* out)
{
    *out = VirelProcess();
    std::wstring commandLine = L"\"" + exePath + L"\"";
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // Under heavy load (two whole test runs at once) Wine's CreateProcessW
    // was seen to fail once with ERROR_INTERNAL_ERROR, the new process never
    // started: that failure is tried again, a few times.
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessW(exePath.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           currentDirectory.c_str(), &startup, &info))
            break;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 2)
            return false;
        Sleep(200);
    }
    out->process = info.hProcess;
    out->thread = info.hThread;
    out->processId = info.dwProcessId;
    return true;
}

// A timeout of 0 just asks whether the process has ended. *exitCode is written only on success,
// and exitCode may be null.
bool WaitForProcessExit(const VirelProcess& process, DWORD timeoutMs, DWORD* exitCode)
{
    if (process.process == nullptr)
        return false;
    if (WaitForSingleObject(process.process, timeoutMs) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(process.process, &code);
    if (exitCode != nullptr)
        *exitCode = code;
    return true;
}

// Can be called again on the same object, since the handles are reset to null at the end.
void EndProcess(VirelProcess* process)
{
    if (process->process != nullptr) {
        if (WaitForSingleObject(process->process, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process->process, 1);
            // TerminateProcess only starts the termination, so this waits up to ten seconds for
            // the process to be really gone, for instance before its files are deleted.
            WaitForSingleObject(process->process, 10000);
        }
        CloseHandle(process->process);
    }
    if (process->thread != nullptr)
        CloseHandle(process->thread);
    *process = VirelProcess();
}

HWND WaitForVirelMainWindow(DWORD processId, DWORD timeoutMs)
{
    WindowQuery query = ProcessWindowQuery(processId, ProgramTitle, ProgramTitle);
    query.visibleOnly = false;
    return WaitForTopWindow(query, timeoutMs);
}

bool RunCapturingOutput(const std::wstring& exePath, const std::wstring& arguments,
                        const std::wstring& currentDirectory, DWORD timeoutMs, std::string* output, DWORD* exitCode)
{
    output->clear();
    // The child can use the write end only if the handle is inheritable, which the TRUE here
    // provides for both ends.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    // The read end stays with this process; an inherited copy in the child would keep the pipe's
    // reading side open.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring commandLine = L"\"" + exePath + L"\" " + arguments;
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info = {};
    BOOL started = CreateProcessW(exePath.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  currentDirectory.c_str(), &startup, &info);
    // The child has its own copy by now. If this one stayed open, the pipe would never report
    // itself broken when the child's end closes.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return false;
    }
    VirelProcess process = {info.hProcess, info.hThread, info.dwProcessId};
    // Read on until the program has ended and its output is drained, the
    // pipe breaks or the time is up.
    DWORD start = GetTickCount();
    bool ended = false;
    for (bool last = false; !last;) {
        // The exit is checked before the pipe, so whatever the program wrote before ending is
        // visible to the peek that follows. Peeking first could miss output written between the
        // two calls.
        last = WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0;
        DWORD available = 0;
        // Peeking keeps the loop from blocking in ReadFile while the program is silent, which
        // would defeat the timeout.
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr))
            break;
        if (available > 0) {
            std::string buffer(available, '\0');
            DWORD got = 0;
            if (!ReadFile(readEnd, &buffer[0], available, &got, nullptr))
                break;
            output->append(buffer, 0, got);
            // More may be waiting after this read, so the loop goes round again even if the
            // process has ended. It finishes only when a peek made after the exit finds nothing.
            last = false;
            continue;
        }
        if (GetTickCount() - start > timeoutMs)
            break;
        Sleep(20);
    }
    // A pipe can break shortly before the process itself has ended, hence up to five seconds of
    // grace. Once the time is up there is none: the process is only polled, and EndProcess
    // terminates it if it still runs.
    ended = WaitForProcessExit(process, GetTickCount() - start > timeoutMs ? 0 : 5000, exitCode);
    EndProcess(&process);
    CloseHandle(readEnd);
    return ended;
}

std::wstring JoinPath(const std::wstring& folder, const wchar_t* name)
{
    return folder + L"\\" + name;
}

std::wstring ThisExeFolder()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // The result has no trailing separator, as JoinPath expects: "C:\t\a.exe" gives "C:\t".
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::string Utf8Of(const std::wstring& text)
{
    // The first call only measures. With an explicit length no terminator is counted, so a lone
    // "é" gives size 2.
    int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

// True for folders as well, since they have attributes too.
bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ReadFileBytes(const std::wstring& path, std::string* bytes)
{
    bytes->clear();
    // Sharing everything lets a file be read while another process still has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char chunk[4096];
    DWORD got = 0;
    bool ok = true;
    for (;;) {
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            ok = false;
            break;
        }
        // A successful read of zero bytes marks the end of the file.
        if (got == 0)
            break;
        bytes->append(chunk, got);
    }
    CloseHandle(file);
    return ok;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS empties an existing file, so empty input needs no write at all.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                written == bytes.size());
    CloseHandle(file);
    return ok;
}
