// The program's own start-up, run once inside this test process, so that the
// main window procedure can be driven directly and the program's globals read.
// The resources (icon, menu, dialog templates) come from the built Virel.exe,
// loaded as a resource module: InitializeApplication takes the module to use.
// The current directory is a fresh temporary folder, so Virel.dat starts absent.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

// What start-up left behind, taken right after InitializeApplication returned.
struct StartupOutcome {
    int32_t inDeviceIndex = -2;
    int32_t outDeviceIndex = -2;
    std::wstring statusText;
    std::vector<std::string> portCalls;  // the simulators' record of the port calls
};

// Runs InitializeApplication once (later calls return the same window). A MIDI
// IN error box shown during start-up is captured and closed; its text is kept.
HWND StartApplicationOnce();
// Start-up finds one winmm MIDI IN device "Fixture IN" and one MIDI OUT
// device "Fixture OUT" (later tests change the devices as they need).
const StartupOutcome& StartupOutcomeOnce();
// The error box text of that start-up, empty when none was shown.
const std::wstring& StartupErrorBoxText();
// The folder that serves as current directory.
const std::wstring& ApplicationFolder();
// Removes the quit message that Exit and WM_DESTROY post, so that later modal
// loops of this thread keep running, and lets the tray and the menu act again
// after an Exit. True and *exitCode when one was queued.
bool TakeQuitMessage(WPARAM* exitCode);

// The records a window of the main window's class fills when it is made (the
// tray record, the fonts): a second window of the class stands in for the
// main window in the tests of its creation, and the main window's records
// are put back afterwards.
struct MainWindowRecords {
    NOTIFYICONDATAW tray;
    HFONT normalFont;
    HFONT largeFont;
};
MainWindowRecords SaveMainWindowRecords();
// Makes the second window; its WM_CREATE runs inside. Null when it cannot.
HWND CreateSecondMainWindow();
// Destroys it, takes the quit message its WM_DESTROY posts and puts the
// main window's records back.
void EndSecondMainWindow(HWND second, const MainWindowRecords& saved);
