// One run of the real Virel.exe for the end-to-end tests: a fresh folder that
// serves as its current directory (holding Virel.dat or not), the process, its
// hidden main window, and the windows it shows on the way.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/bench/input_hook.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

// Time bounds of the end-to-end steps: generous, as Wine starts slowly on a
// loaded machine, but bounded so that a hang fails instead of blocking.
const DWORD StartTimeoutMs = 30000;
const DWORD StepTimeoutMs = 15000;

struct VirelRun {
    std::wstring folder;  // current directory of the process
    std::wstring exe;     // the Virel.exe that runs
    VirelProcess process;
    HWND mainWindow = nullptr;
};

// The error box caption and texts of the program.
extern const wchar_t* const ProgramCaption;          // "Virel v2.2"
extern const wchar_t* const SettingsCaption;         // "Virel の設定"
extern const wchar_t* const DeviceErrorText;         // ShowDeviceError's two lines
extern const wchar_t* const SaveFailedText;          // the box of a failed save on Exit
extern const wchar_t* const SettingsKeptText;        // Exit's box for a file unread at start-up
extern const wchar_t* const SettingsUnreadableText;  // start-up's warning for that file

// Starts exe with folder as current directory and waits for the main window.
bool LaunchVirel(const std::wstring& exe, const std::wstring& folder, VirelRun* run);
// A window of the run's process.
WindowQuery RunWindowQuery(const VirelRun& run, const wchar_t* className, const wchar_t* caption);
// Waits for the settings dialog and closes it with its close box (WM_CLOSE).
bool CloseSettingsDialog(const VirelRun& run, DWORD timeoutMs = StepTimeoutMs);
// Waits for the end; true with the exit code.
bool WaitForRunExit(const VirelRun& run, DWORD* exitCode, DWORD timeoutMs = StepTimeoutMs);
// Ends the process if it still runs and forgets it (the folder stays).
void EndRun(VirelRun* run);
// The key and mouse events that `messages` sent from `input` give, once the
// program has taken them all and (when `expected` is not 0) that many events
// have arrived.
std::vector<RecordedInput> InputFromMidi(SimDeviceId input, const std::vector<SimBytes>& messages, size_t expected);

// The frame of the tests that run Virel.exe from a folder of the simulators
// (SimPrepareRunFolder): a fresh simulator session and input hook, and the
// run and its folder ended and removed afterwards.
class RunFolderTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The folder, with WinRTMidi.dll when withLibrary (lacking missingExport when given).
    void Prepare(bool withLibrary, const wchar_t* missingExport = nullptr);
    std::wstring folder;
    VirelRun run;
};
