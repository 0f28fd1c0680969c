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

#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

static const int Runs = 7;
static const DWORD StartTimeoutMs = 30000;

struct Sample {
    double startMs;
    double workingSetKiB;
};

static double NowMs()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000.0 / frequency.QuadPart;
}

// Polls finely: a coarse poll would add its own period to every figure.
static HWND WaitForDialogOf(DWORD processId, const wchar_t* caption)
{
    WindowQuery query;
    query.className = L"#32770";
    query.caption = caption;
    query.processId = processId;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < StartTimeoutMs) {
        HWND dialog = FindTopWindow(query);
        if (dialog != nullptr)
            return dialog;
        Sleep(1);
    }
    return nullptr;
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

static double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

static std::wstring BesideThisExe(const wchar_t* name)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    folder.resize(folder.find_last_of(L'\\'));
    return JoinPath(folder, name);
}

// tools/bench.sh does not set VIREL_EXE, which the folder preparation reads:
// the build tree's layout gives it.
static void EnsureVirelExeVariable()
{
    if (!BuiltVirelExePath().empty())
        return;
    std::wstring windowsPath = BesideThisExe(L"..\\bin\\Virel.exe");
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(windowsPath.c_str(), MAX_PATH, full, nullptr);
    std::string unixPath;
    for (const wchar_t* c = full + 2; *c != 0; c++)  // past "Z:"
        unixPath += *c == L'\\' ? '/' : static_cast<char>(*c);
    std::string assignment = "VIREL_EXE=" + unixPath;
    _putenv(assignment.c_str());
}

int main()
{
    EnsureVirelExeVariable();
    if (!SimStartSession()) {
        fprintf(stderr, "no simulator session (is WINEDLLOVERRIDES=winmm=n,b set?)\n");
        return 1;
    }
    SimSetInputs(SimWinmm, {"Bench MIDI IN"});
    SimSetOutputs(SimWinmm, {"Bench MIDI OUT"});
    std::wstring virelFolder = SimPrepareRunFolder(false);
    if (virelFolder.empty()) {
        fprintf(stderr, "cannot prepare the program folder\n");
        return 1;
    }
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
