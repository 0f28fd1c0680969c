// The program's start-up inside the test process; see app_fixture.h.
#include "tests/app/app_fixture.h"

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/program_title.h"
#include "app/startup.h"
#include "midi/midi_ports.h"
#include "tests/bench/program_in_process.h"
#include "tests/bench/sim_control.h"

static HWND StartedWindow = nullptr;
static std::wstring ErrorBoxText;
static std::wstring Folder;
static StartupOutcome Outcome;

HWND StartApplicationOnce()
{
    if (StartedWindow != nullptr)
        return StartedWindow;
    // One input and one output device, so that start-up opens both quietly.
    ProgramStart start = StartProgramInProcess(L"virel-app", false, [] {
        SimSetInputs(SimWinmm, {"Fixture IN"});
        SimSetOutputs(SimWinmm, {"Fixture OUT"});
    });
    Folder = start.folder;
    ErrorBoxText = start.errorBoxText;
    StartedWindow = start.window;
    if (StartedWindow == nullptr)
        return nullptr;
    Outcome.inDeviceIndex = InDeviceIndex;
    Outcome.outDeviceIndex = OutDeviceIndex;
    Outcome.statusText = StatusText;
    Outcome.portCalls = SimPortCallTexts(GetCurrentProcessId());
    return StartedWindow;
}

const std::wstring& StartupErrorBoxText()
{
    return ErrorBoxText;
}

const StartupOutcome& StartupOutcomeOnce()
{
    return Outcome;
}

const std::wstring& ApplicationFolder()
{
    return Folder;
}

bool TakeQuitMessage(WPARAM* exitCode)
{
    ExitStarted = false;  // the program goes on as if Exit had not begun
    MSG message;
    if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    *exitCode = message.wParam;
    return true;
}

MainWindowRecords SaveMainWindowRecords()
{
    return {TrayIconData, NormalFont, LargeFont};
}

HWND CreateSecondMainWindow()
{
    return CreateWindowExW(0, ProgramTitle, L"second", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           AppInstance, nullptr);
}

void EndSecondMainWindow(HWND second, const MainWindowRecords& saved)
{
    DestroyWindow(second);
    WPARAM code = 0;
    TakeQuitMessage(&code);
    TrayIconData = saved.tray;
    NormalFont = saved.normalFont;
    LargeFont = saved.largeFont;
}
