// Test bench: the program's own start-up run inside the test process, for the
// tests that drive its windows and read its globals directly (tests/app and
// tests/ui). The resources (icon, menu, dialog templates) come from the built
// Virel.exe, loaded as a resource module: InitializeApplication takes the
// module to use. The current directory is a new temporary folder, so that no
// Virel.dat of another test is read.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "tests/bench/program_texts.h"
#include "tests/bench/window_watch.h"

// The program's own message boxes carry its name as their caption: ProgramCaption
// (tests/bench/program_texts.h), by the name that tests/app/device_change_test.cpp uses.
extern const wchar_t* const ProgramBoxCaption;

struct ProgramStart {
    HWND window = nullptr;      // the main window InitializeApplication returned
    std::wstring folder;        // the current directory it started in
    std::wstring errorBoxText;  // the MIDI IN error box shown during start-up, empty when none
};

// Starts a simulator session, makes the folder (named after folderPrefix)
// current, runs setDevices (may be empty) to give the simulators the devices
// start-up finds, and runs InitializeApplication while its error box, if it
// shows one, is captured and closed. With programManifest the manifest of
// Virel.exe is activated first, so that the dialogs get the common controls
// version 6 as in the product. Failures are reported; window is null then.
ProgramStart StartProgramInProcess(const wchar_t* folderPrefix, bool programManifest,
                                   const std::function<void()>& setDevices);

// Activates the manifest of the program at exe (a Windows path) on this
// thread: the test executables carry none, and the program's own one selects
// common controls version 6, as in Virel.exe.
bool ActivateProgramManifest(const std::wstring& exe);

// Runs action on this thread while another thread captures the first message
// box of this process captioned caption (into *capture) and closes it.
void CaptureBoxDuring(const wchar_t* caption, WindowCapture* capture, const std::function<void()>& action);
