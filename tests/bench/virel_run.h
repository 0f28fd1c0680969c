// One run of the real Virel.exe, as the end-to-end, soak and Windows 7 tests
// start it: a current directory of the test's choosing (holding Virel.dat or
// not), the process, its hidden main window (class and title ProgramTitle),
// and the windows it shows on the way, found by its process.
#pragma once

#include <windows.h>

#include <string>

#include "tests/bench/program_texts.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

// How long a start and a step may take: generous, as Wine starts slowly on a
// loaded machine, but bounded so that a hang fails instead of blocking.
const DWORD VirelStartTimeoutMs = 30000;
const DWORD VirelStepTimeoutMs = 15000;

struct VirelRun {
    std::wstring folder;  // current directory of the process
    std::wstring exe;     // the Virel.exe that runs
    VirelProcess process;
    HWND mainWindow = nullptr;
};

// Starts exe with directory as its current directory and waits for its main
// window. When none comes, says on stderr whether the process ended first (a
// second copy ends at once with code 0) or was only slow; the process is
// still held then, for EndProcess.
bool LaunchVirelProcess(const std::wstring& exe, const std::wstring& directory, DWORD timeoutMs, VirelProcess* process,
                        HWND* mainWindow);
// The same for a VirelRun.
bool LaunchVirel(const std::wstring& exe, const std::wstring& folder, VirelRun* run);
// A window of the run's process.
WindowQuery RunWindowQuery(const VirelRun& run, const wchar_t* className, const wchar_t* caption);
// Waits for the settings dialog and closes it with its close box (WM_CLOSE).
bool CloseSettingsDialog(const VirelRun& run, DWORD timeoutMs = VirelStepTimeoutMs);
// Waits for the end; true with the exit code.
bool WaitForRunExit(const VirelRun& run, DWORD* exitCode, DWORD timeoutMs = VirelStepTimeoutMs);
// Ends the process if it still runs and forgets it (the folder stays).
void EndRun(VirelRun* run);

// The Linux pid of the Wine process of the Virel.exe that runs from folder,
// a folder of the run's own (SimPrepareRunFolder): its name is unique to the
// run, and the exe's path follows it. 0 when none is found.
int LinuxPidOfVirelIn(const std::wstring& folder);
