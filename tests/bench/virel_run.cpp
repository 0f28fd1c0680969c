// One run of the real Virel.exe; see virel_run.h.
#include "tests/bench/virel_run.h"

#include <cstdio>

#include "tests/bench/wine_process.h"

bool LaunchVirelProcess(const std::wstring& exe, const std::wstring& directory, DWORD timeoutMs, VirelProcess* process,
                        HWND* mainWindow)
{
    *mainWindow = nullptr;
    if (!StartProcessIn(exe, directory, process)) {
        fprintf(stderr, "LaunchVirel: the process could not be created (error %lu)\n", GetLastError());
        return false;
    }
    *mainWindow = WaitForVirelMainWindow(process->processId, timeoutMs);
    if (*mainWindow != nullptr)
        return true;
    DWORD code = 0;
    if (WaitForSingleObject(process->process, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process->process, &code))
        fprintf(stderr, "LaunchVirel: the process ended with code %lu before its main window was seen\n", code);
    else
        fprintf(stderr, "LaunchVirel: no main window within %lu ms\n", timeoutMs);
    return false;
}

bool LaunchVirel(const std::wstring& exe, const std::wstring& folder, VirelRun* run)
{
    run->folder = folder;
    run->exe = exe;
    return LaunchVirelProcess(exe, folder, VirelStartTimeoutMs, &run->process, &run->mainWindow);
}

WindowQuery RunWindowQuery(const VirelRun& run, const wchar_t* className, const wchar_t* caption)
{
    return ProcessWindowQuery(run.process.processId, className, caption);
}

bool CloseSettingsDialog(const VirelRun& run, DWORD timeoutMs)
{
    HWND dialog = WaitForTopWindow(DialogQuery(run.process.processId, SettingsCaption), timeoutMs);
    if (dialog == nullptr)
        return false;
    PostClose(dialog);
    return WaitForWindowGone(dialog, timeoutMs);
}

bool WaitForRunExit(const VirelRun& run, DWORD* exitCode, DWORD timeoutMs)
{
    return WaitForProcessExit(run.process, timeoutMs, exitCode);
}

void EndRun(VirelRun* run)
{
    EndProcess(&run->process);
    run->mainWindow = nullptr;
}

int LinuxPidOfVirelIn(const std::wstring& folder)
{
    std::wstring name = folder.substr(folder.find_last_of(L'\\') + 1);
    return LinuxPidOfWineProcess(name + L"\\Virel.exe");
}
