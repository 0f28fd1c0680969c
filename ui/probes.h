// The message probe and the key probe, with their timed popups.
#pragma once

#include <windows.h>

#include <cstdint>

// 0 none, 1 key probe running, 2 key not found, 3 message probe running, 4 message not found.
extern int32_t ProbeMode;

const UINT PopupTimerId = 1;
const UINT PopupMilliseconds = 1500;

// Command 1000 of the settings dialog.
void RunMessageProbe(HWND settingsDialog);
// Command 1400 of the key change dialog.
void RunKeyProbe(HWND keyChangeDialog);
// WM_INITDIALOG and WM_TIMER of a popup.
void InitProbePopup(HWND popup);
void EndProbePopup(HWND popup);
