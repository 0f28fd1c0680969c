// Start-up time and idle memory of Virel.exe, each against programs that do
// nothing but show one dialog from a template.
//
// Time: from just before CreateProcessW until the program's first dialog is
// visible (Virel's settings dialog, opened by itself at every start; the
// minimal program's only dialog). Goal: Virel / minimal <= 1.5. Virel's time
// is also split where it can be seen from outside: until its hidden main
// window exists, and from there until the dialog shows.
// Memory: the working set (Wine's VmRSS of the process) once the dialog is up
// and the process has gone idle, with the private part of it (RssAnon of the
// Wine process) beside it. Two peers: minimal_dialog.exe, with an ASCII title
// and no controls, which never loads a Japanese font; and
// japanese_dialog.exe, with a Japanese title and one Japanese static text in
// the font of Virel's controls, so that the ratio against it is Virel's own
// share. Goal: Virel / Japanese text dialog <= 1.25.
// A third peer for the time: same_controls.exe, a program in plain code
// doing the same start-up work as Virel (Common Controls 6 through the
// manifest, a hidden main window, a tray icon, then a settings dialog with
// the same controls). Goal: Virel / that program <= 1.10.
//
// Virel runs from a folder of its own with the device simulators beside it,
// one MIDI IN and one MIDI OUT device plugged in, so that no error box comes
// before the settings dialog. Each peer runs from a copy in a folder of its
// own, whose unique name finds its Wine process for /proc. Runs take turns
// between the four programs and the medians are reported.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/benchmarks/same_controls/same_controls.h"
#include "tests/bench/benchmark.h"
#include "tests/bench/program_texts.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"
#include "tests/bench/wine_process.h"

static const int Runs = 9;
static const DWORD StartTimeoutMs = 30000;

struct Sample {
    double startMs = -1;
    double mainWindowMs = -1;  // tray programs only: until the hidden main window exists
    double workingSetKiB = -1;
    double anonymousKiB = -1;
};

struct Program {
    const char* name;
    std::wstring exe;
    std::wstring folder;
    const wchar_t* caption;
    const wchar_t* mainClass;  // a tray program's hidden window, which ends it; null for a dialog program
    std::vector<Sample> samples;
};

// Polls finely: a coarse poll would add its own period to every figure. For
// a tray program it also notes when the hidden main window first exists.
static HWND WaitForDialogOf(DWORD processId, const wchar_t* caption, const wchar_t* mainClass, double start,
                            Sample* sample)
{
    WindowQuery query = DialogQuery(processId, caption);
    WindowQuery main;
    main.className = mainClass;
    main.processId = processId;
    main.visibleOnly = false;
    DWORD begin = GetTickCount();
    while (GetTickCount() - begin < StartTimeoutMs) {
        if (mainClass != nullptr && sample->mainWindowMs < 0 && FindTopWindow(main) != nullptr)
            sample->mainWindowMs = NowMs() - start;
        HWND dialog = FindTopWindow(query);
        if (dialog != nullptr)
            return dialog;
        Sleep(1);
    }
    return nullptr;
}

// The working set once the process has been idle for a while: Wine loads and
// touches pages lazily after the first paint. The private part comes from
// the Wine process's /proc entry, found by its folder's unique name.
static bool ReadIdleMemory(const VirelProcess& process, const std::wstring& folder, Sample* sample)
{
    WaitForInputIdle(process.process, 5000);
    Sleep(1500);
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(process.process, &counters, sizeof counters))
        return false;
    sample->workingSetKiB = counters.WorkingSetSize / 1024.0;
    std::wstring marker = folder.substr(folder.find_last_of(L'\\') + 1);
    int linuxPid = LinuxPidOfWineProcess(marker);
    ProcessUsage usage;
    if (linuxPid != 0 && ReadProcessUsage(process.processId, linuxPid, &usage))
        sample->anonymousKiB = static_cast<double>(usage.anonymousKiB);
    return sample->workingSetKiB > 0;
}

static bool RunOnce(Program* program)
{
    Sample sample;
    VirelProcess process;
    double start = NowMs();
    if (!StartProcessIn(program->exe, program->folder, &process))
        return false;
    HWND dialog = WaitForDialogOf(process.processId, program->caption, program->mainClass, start, &sample);
    double shown = NowMs();
    bool ok = dialog != nullptr;
    if (ok) {
        sample.startMs = shown - start;
        ok = ReadIdleMemory(process, program->folder, &sample);
    }
    if (program->mainClass != nullptr) {
        WindowQuery main;
        main.className = program->mainClass;
        main.processId = process.processId;
        main.visibleOnly = false;
        HWND mainWindow = WaitForWindowFinely(main, 1000);
        if (mainWindow != nullptr)
            PostMessageW(mainWindow, WM_COMMAND, IDM_EXIT, 0);
    } else if (dialog != nullptr) {
        PostClose(dialog);
    }
    if (!WaitForProcessExit(process, 10000, nullptr))
        fprintf(stderr, "a run did not end by itself; ended\n");
    EndProcess(&process);
    if (ok)
        program->samples.push_back(sample);
    return ok;
}

static double MedianOf(const Program& program, double Sample::*field)
{
    std::vector<double> values;
    for (const Sample& sample : program.samples)
        if (sample.*field >= 0)
            values.push_back(sample.*field);
    return values.empty() ? -1 : Median(values);
}

// A copy of a peer in a folder of its own.
static bool PreparePeer(const wchar_t* exeName, const wchar_t* folderPrefix, Program* program)
{
    program->folder = MakeTempFolder(folderPrefix);
    program->exe = JoinPath(program->folder, exeName);
    return !program->folder.empty() && CopyFileW(BesideThisExe(exeName).c_str(), program->exe.c_str(), FALSE);
}

int main()
{
    Program virel = {"Virel.exe", L"", PrepareBenchRunFolder(), SettingsCaption, ProgramTitle, {}};
    if (virel.folder.empty())
        return 1;
    virel.exe = JoinPath(virel.folder, L"Virel.exe");
    Program minimal = {"minimal_dialog.exe", L"", L"", L"Minimal dialog", nullptr, {}};
    Program japanese = {"japanese_dialog.exe", L"", L"", L"日本語のダイアログ", nullptr, {}};
    Program same = {"same_controls.exe", L"", L"", PeerSettingsCaption, PeerWindowClass, {}};
    if (!PreparePeer(L"minimal_dialog.exe", L"virel-bench-minimal", &minimal) ||
        !PreparePeer(L"japanese_dialog.exe", L"virel-bench-japanese", &japanese) ||
        !PreparePeer(L"same_controls.exe", L"virel-bench-same-start", &same)) {
        fprintf(stderr, "cannot copy the peer programs\n");
        return 1;
    }

    Program* programs[4] = {&virel, &minimal, &japanese, &same};
    for (int run = 0; run < Runs; run++) {
        // Rotate the order, so that none always follows another.
        for (int step = 0; step < 4; step++) {
            Program* program = programs[(run + step) % 4];
            if (!RunOnce(program)) {
                fprintf(stderr, "%s: no dialog within %lu ms\n", program->name, StartTimeoutMs);
                return 1;
            }
        }
    }

    double vMs = MedianOf(virel, &Sample::startMs), mMs = MedianOf(minimal, &Sample::startMs);
    double jMs = MedianOf(japanese, &Sample::startMs);
    double vKiB = MedianOf(virel, &Sample::workingSetKiB), mKiB = MedianOf(minimal, &Sample::workingSetKiB);
    double jKiB = MedianOf(japanese, &Sample::workingSetKiB);
    double vAnon = MedianOf(virel, &Sample::anonymousKiB), mAnon = MedianOf(minimal, &Sample::anonymousKiB);
    double jAnon = MedianOf(japanese, &Sample::anonymousKiB);
    printf(
        "start to dialog shown, median of %d runs: Virel %.0f ms, minimal dialog %.0f ms, ratio %.2f (goal <= 1.5)\n",
        Runs, vMs, mMs, vMs / mMs);
    printf("start-up steps: Virel's hidden main window exists after %.0f ms (median), its settings dialog shows "
           "%.0f ms later; the Japanese text dialog shows after %.0f ms\n",
           MedianOf(virel, &Sample::mainWindowMs), vMs - MedianOf(virel, &Sample::mainWindowMs), jMs);
    printf("idle working set, median of %d runs: Virel %.0f KiB, minimal dialog %.0f KiB, ratio %.2f; "
           "RssAnon Virel %.0f KiB, minimal dialog %.0f KiB\n",
           Runs, vKiB, mKiB, vKiB / mKiB, vAnon, mAnon);
    printf("idle working set against the Japanese text dialog, median of %d runs: Virel %.0f KiB (RssAnon %.0f KiB), "
           "Japanese text dialog %.0f KiB (RssAnon %.0f KiB), ratio %.2f (goal <= 1.25), RssAnon ratio %.2f\n",
           Runs, vKiB, vAnon, jKiB, jAnon, vKiB / jKiB, vAnon / jAnon);
    double sMs = MedianOf(same, &Sample::startMs);
    printf("start to dialog shown against a program doing the same start-up work, median of %d runs: Virel %.0f ms, "
           "that program %.0f ms, ratio %.2f (goal <= 1.10); its hidden main window exists after %.0f ms; "
           "its idle working set %.0f KiB (RssAnon %.0f KiB)\n",
           Runs, vMs, sMs, vMs / sMs, MedianOf(same, &Sample::mainWindowMs), MedianOf(same, &Sample::workingSetKiB),
           MedianOf(same, &Sample::anonymousKiB));
    RemoveFolderTree(same.folder);
    RemoveFolderTree(minimal.folder);
    RemoveFolderTree(japanese.folder);
    SimRemoveRunFolder(virel.folder);
    return 0;
}
