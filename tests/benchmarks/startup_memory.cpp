// Start-up time and idle memory of Virel.exe, each against a program that does
// nothing but show one dialog from a template (minimal_dialog.exe).
//
// Time: from just before CreateProcessW until the program's first dialog is
// visible (Virel's settings dialog, opened by itself at every start; the
// minimal program's only dialog). Goal: Virel / minimal <= 1.5.
// Memory: the working set (Wine's VmRSS of the process) once the dialog is up
// and the process has gone idle. Goal: Virel / minimal <= 1.25.
//
// Virel runs from a folder of its own with the device simulators beside it,
// one MIDI IN and one MIDI OUT device plugged in, so that no error box comes
// before the settings dialog. Runs alternate between the two programs and
// the medians are reported.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/bench/benchmark.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

static const int Runs = 7;
static const DWORD StartTimeoutMs = 30000;

struct Sample {
    double startMs;
    double workingSetKiB;
};

static HWND WaitForDialogOf(DWORD processId, const wchar_t* caption)
{
    WindowQuery query;
    query.className = L"#32770";
    query.caption = caption;
    query.processId = processId;
    return WaitForWindowFinely(query, StartTimeoutMs);
}

// The working set once the process has been idle for a while: Wine loads and
// touches pages lazily after the first paint.
static double IdleWorkingSetKiB(HANDLE process)
{
    WaitForInputIdle(process, 5000);
    Sleep(1500);
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(process, &counters, sizeof counters))
        return -1;
    return counters.WorkingSetSize / 1024.0;
}

static bool RunOnce(const std::wstring& exe, const std::wstring& folder, const wchar_t* dialogCaption,
                    bool isVirel, Sample* sample)
{
    VirelProcess process;
    double start = NowMs();
    if (!StartProcessIn(exe, folder, &process))
        return false;
    HWND dialog = WaitForDialogOf(process.processId, dialogCaption);
    double shown = NowMs();
    bool ok = dialog != nullptr;
    if (ok) {
        sample->startMs = shown - start;
        sample->workingSetKiB = IdleWorkingSetKiB(process.process);
        ok = sample->workingSetKiB > 0;
    }
    if (isVirel) {
        HWND mainWindow = WaitForVirelMainWindow(process.processId, 1000);
        if (mainWindow != nullptr)
            PostMessageW(mainWindow, WM_COMMAND, 40001, 0);  // Exit
    } else if (dialog != nullptr) {
        PostClose(dialog);
    }
    if (!WaitForProcessExit(process, 10000, nullptr))
        fprintf(stderr, "a run did not end by itself; ended\n");
    EndProcess(&process);
    return ok;
}

int main()
{
    std::wstring virelFolder = PrepareBenchRunFolder();
    if (virelFolder.empty())
        return 1;
    std::wstring preparedVirel = JoinPath(virelFolder, L"Virel.exe");
    std::wstring minimalExe = BesideThisExe(L"minimal_dialog.exe");
    std::wstring minimalFolder = MakeTempFolder(L"virel-bench-minimal");

    std::vector<double> virelMs, minimalMs, virelKiB, minimalKiB;
    for (int run = 0; run < Runs; run++) {
        Sample sample = {};
        if (!RunOnce(preparedVirel, virelFolder, L"Virel の設定", true, &sample)) {
            fprintf(stderr, "Virel.exe: no settings dialog within %lu ms\n", StartTimeoutMs);
            return 1;
        }
        virelMs.push_back(sample.startMs);
        virelKiB.push_back(sample.workingSetKiB);
        if (!RunOnce(minimalExe, minimalFolder, L"Minimal dialog", false, &sample)) {
            fprintf(stderr, "minimal_dialog.exe: no dialog within %lu ms\n", StartTimeoutMs);
            return 1;
        }
        minimalMs.push_back(sample.startMs);
        minimalKiB.push_back(sample.workingSetKiB);
    }

    double vMs = Median(virelMs), mMs = Median(minimalMs);
    double vKiB = Median(virelKiB), mKiB = Median(minimalKiB);
    printf("start to dialog shown, median of %d runs: Virel %.0f ms, minimal dialog %.0f ms, ratio %.2f (goal <= 1.5)\n",
           Runs, vMs, mMs, vMs / mMs);
    printf("idle working set, median of %d runs: Virel %.0f KiB, minimal dialog %.0f KiB, ratio %.2f (goal <= 1.25)\n",
           Runs, vKiB, mKiB, vKiB / mKiB);
    RemoveFolderTree(minimalFolder);
    SimRemoveRunFolder(virelFolder);
    return 0;
}
