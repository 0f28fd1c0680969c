// The main window's private messages. The numbers are part of the program's
// outside interface: other processes post InjectMappingMessage to drive the mapping.
#pragma once

#include <windows.h>

const UINT TrayCallbackMessage = WM_APP + 100;   // 0x8064, clicks on the tray icon
const UINT InjectMappingMessage = WM_APP + 200;  // 0x80C8, wParam MessageIndex, lParam state

// The main window's own, posted to itself and no part of the outside
// interface: the MIDI IN error box of a device change, shown once the
// handler of the notification has returned.
const UINT DeviceErrorMessage = WM_APP + 101;
