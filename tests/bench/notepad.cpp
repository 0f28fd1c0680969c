// Wine's Notepad for the demonstration and its tests; see notepad.h.
#include "tests/bench/notepad.h"

#include <vector>

#include "tests/bench/window_watch.h"

bool StartNotepad(const std::wstring& file, VirelProcess* process, HWND* window, DWORD timeoutMs)
{
    *process = VirelProcess();
    *window = nullptr;
    std::wstring commandLine = L"notepad.exe";
    if (!file.empty())
        commandLine += L" \"" + file + L"\"";
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(0);
    // The override of the simulator is inherited, but Notepad lies in the
    // system folder, where the first winmm.dll it finds is Wine's own.
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, system, &startup, &info))
        return false;
    process->process = info.hProcess;
    process->thread = info.hThread;
    process->processId = info.dwProcessId;
    WindowQuery query;
    query.className = L"Notepad";
    query.processId = info.dwProcessId;
    *window = WaitForTopWindow(query, timeoutMs);
    return *window != nullptr;
}

HWND NotepadEditControl(HWND notepad)
{
    return FindWindowExW(notepad, nullptr, L"Edit", nullptr);
}

bool ReadNotepadText(HWND notepad, std::wstring* text)
{
    HWND edit = NotepadEditControl(notepad);
    *text = edit != nullptr ? ReadWindowText(edit) : std::wstring();
    return edit != nullptr;
}
