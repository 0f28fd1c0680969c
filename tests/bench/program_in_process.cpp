// The program's start-up inside the test process; see program_in_process.h.
#include "tests/bench/program_in_process.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/startup.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"

const wchar_t* const ProgramBoxCaption = ProgramTitle;

bool ActivateProgramManifest(const std::wstring& exe)
{
    ACTCTXW context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = exe.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE handle = CreateActCtxW(&context);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    ULONG_PTR cookie = 0;
    return ActivateActCtx(handle, &cookie) != FALSE;
}

void CaptureBoxDuring(const wchar_t* caption, WindowCapture* capture, const std::function<void()>& action)
{
    std::thread watcher = CaptureWindowAsync(ThisProcessDialog(caption), capture);
    action();
    capture->cancelled = true;
    watcher.join();
}

ProgramStart StartProgramInProcess(const wchar_t* folderPrefix, bool programManifest,
                                   const std::function<void()>& setDevices)
{
    ProgramStart start;
    std::wstring exe = BuiltVirelExePath();
    if (programManifest && !ActivateProgramManifest(exe)) {
        ADD_FAILURE() << "the manifest of Virel.exe cannot be activated";
        return start;
    }
    HMODULE resources = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (resources == nullptr) {
        ADD_FAILURE() << "Virel.exe cannot be loaded for its resources (VIREL_EXE)";
        return start;
    }
    if (!SimStartSession()) {
        ADD_FAILURE() << "the device simulator is not loaded (WINEDLLOVERRIDES=winmm=n,b)";
        return start;
    }
    CurrentTempFolder current;
    if (!EnterTempFolder(&current, folderPrefix)) {
        ADD_FAILURE() << "no temporary folder to start in";
        return start;
    }
    start.folder = current.folder;
    if (setDevices)
        setDevices();

    WindowCapture box;
    CaptureBoxDuring(ProgramCaption, &box,
                     [&] { start.window = InitializeApplication(reinterpret_cast<HINSTANCE>(resources)); });
    if (box.window != nullptr)
        start.errorBoxText = box.text;
    return start;
}
