// The tray icon's record and its adding. At logon the shell may not be ready
// when Virel starts from the Run key or the startup folder, and NIM_ADD then
// fails; a second copy ends silently, so without its icon Virel could not be
// reached at all. A failed NIM_ADD is tried again every 2 seconds for 2
// minutes, and again at "TaskbarCreated", until it succeeds.
#pragma once

#include <windows.h>

const UINT_PTR TrayRetryTimer = 2;  // the main window's timer for the tries
const UINT TrayRetryPeriodMs = 2000;
const int TrayRetryTries = 60;  // two minutes

// WM_CREATE: fills TrayIconData (app/main_window.h) and adds the icon.
void AddTrayIcon(HWND window);
// "TaskbarCreated": the notification area was made anew and every icon is gone.
void AddTrayIconAgain(HWND window);
// WM_TIMER with TrayRetryTimer: one more try.
void OnTrayRetryTimer(HWND window);
