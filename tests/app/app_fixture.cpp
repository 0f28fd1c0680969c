// The program's start-up inside the test process; see app_fixture.h.
#include "tests/app/app_fixture.h"

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

static HWND StartedWindow = nullptr;
static std::wstring ErrorBoxText;
static std::wstring Folder;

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
    return StartedWindow;
}

const std::wstring& StartupErrorBoxText()
{
    return ErrorBoxText;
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
