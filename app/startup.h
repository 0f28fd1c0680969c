// The process: start-up, the message loop, the ordered shutdown, and the small
// services other modules call (the version tests and the MIDI IN error box).
#pragma once

#include <windows.h>

extern HINSTANCE AppInstance;
extern HICON AppIcon;
extern HICON SmallIcon;
extern HMENU TrayMenu;

HWND InitializeApplication(HINSTANCE instance);
int RunMessageLoop(HWND mainWindow);  // returns the exit code
void ShutDown();
int VirelMain(HINSTANCE instance);  // the whole process, from guard to exit code

void ShowDeviceError(HWND owner);
// The warning of start-up for a Virel.dat that is there but could not be read.
void ShowSettingsUnreadable(HWND owner);
bool IsWindows8OrLater();
bool IsWindows10OrLater();
