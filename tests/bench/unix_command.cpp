// Unix programs run from a Wine process; see unix_command.h.
#include "tests/bench/unix_command.h"

#include <vector>

#include "tests/bench/virel_process.h"

bool RunUnixCommand(const std::string& command, std::string* output, DWORD timeoutMs)
{
    static LONG counter = 0;
    std::string done = "/tmp/virel-unix-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(InterlockedIncrement(&counter)) + ".out";
    std::string line =
        "/bin/sh -c \"(" + command + ") >'" + done + ".part' 2>/dev/null; mv '" + done + ".part' '" + done + "'\"";
    std::wstring doneWindows = WindowsPathOfUnixPath(done);
    DeleteFileW(doneWindows.c_str());
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    // For a Unix program Wine's CreateProcessW fills the process information
    // with whatever its stack held (the trace shows "started process pid
    // 720069 tid 6c0065"): a handle there may be one of this process's own,
    // its standard output say, and must not be closed. Only handles that
    // name the process and thread said are.
    if (info.dwProcessId != 0 && GetProcessId(info.hProcess) == info.dwProcessId)
        CloseHandle(info.hProcess);
    if (info.dwThreadId != 0 && GetThreadId(info.hThread) == info.dwThreadId)
        CloseHandle(info.hThread);
    DWORD start = GetTickCount();
    while (GetFileAttributesW(doneWindows.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    bool read = output == nullptr || ReadFileBytes(doneWindows, output);
    DeleteFileW(doneWindows.c_str());
    return read;
}

bool ShootScreen(const std::string& unixPath, const RECT* crop)
{
    std::string cut;
    // A crop of left 10, top 20, right 110, bottom 70 gives "100x50+10+20".
    if (crop != nullptr)
        cut = "-crop " + std::to_string(crop->right - crop->left) + "x" + std::to_string(crop->bottom - crop->top) +
              "+" + std::to_string(crop->left) + "+" + std::to_string(crop->top) + " +repage ";
    std::wstring target = WindowsPathOfUnixPath(unixPath);
    // With any old picture gone, the file's existence afterwards shows that this run wrote it.
    DeleteFileW(target.c_str());
    return RunUnixCommand("import -window root " + cut + "'" + unixPath + "'", nullptr) &&
           GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
}
