// The program's start-up inside the test process; see app_fixture.h.
#include "tests/app/app_fixture.h"

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "midi/midi_ports.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

static HWND StartedWindow = nullptr;
static std::wstring ErrorBoxText;
static std::wstring Folder;
static StartupOutcome Outcome;

HWND StartApplicationOnce()
{
    if (StartedWindow != nullptr)
        return StartedWindow;
    std::wstring exe = BuiltVirelExePath();
    HMODULE resources = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (resources == nullptr) {
        ADD_FAILURE() << "Virel.exe cannot be loaded for its resources (VIREL_EXE)";
        return nullptr;
    }
    Folder = MakeTempFolder(L"virel-app");
    SetCurrentDirectoryW(Folder.c_str());

    // One input and one output device, so that start-up opens both quietly.
    if (!SimStartSession()) {
        ADD_FAILURE() << "no simulator session (WINEDLLOVERRIDES=winmm=n,b?)";
        return nullptr;
    }
    SimSetInputs(SimWinmm, {"Fixture IN"});
    SimSetOutputs(SimWinmm, {"Fixture OUT"});

    WindowCapture box;
    WindowQuery query;
    query.className = L"#32770";
    query.caption = L"Virel v2.2";
    query.processId = GetCurrentProcessId();
    std::thread watcher = CaptureWindowAsync(query, &box);
    StartedWindow = InitializeApplication(reinterpret_cast<HINSTANCE>(resources));
    box.cancelled = true;
    watcher.join();
    if (box.window != nullptr)
        ErrorBoxText = box.text;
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
    MSG message;
    if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    *exitCode = message.wParam;
    return true;
}
