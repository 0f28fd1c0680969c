// The main window's private messages. The numbers are part of the program's
// outside interface: other processes post InjectMappingMessage to drive the mapping.
#pragma once

#include <windows.h>

const UINT TrayCallbackMessage = WM_APP + 100;   // 0x8064, clicks on the tray icon
const UINT InjectMappingMessage = WM_APP + 200;  // 0x80C8, wParam MessageIndex, lParam state
