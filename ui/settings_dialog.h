// The settings dialog and DialogProc, the one dialog procedure that serves the
// settings dialog, the key change dialog and the probe popups.
#pragma once

#include <windows.h>

#include <cstdint>

extern HWND SettingsWindow;     // the settings or key change dialog on top, or null
extern int32_t DialogKind;      // 1 settings dialog, 0 key change dialog
extern int32_t SelectedMessage; // MessageIndex of the list's selection
extern HWND InDeviceCombo;      // non-null exactly while a settings dialog exists
extern HWND OutDeviceCombo;
extern HWND MessageTypeCombo;
extern HWND MessageList;

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CreateSettingsControls(HWND dialog);
void RefreshMessageList();
// Scrolls MessageList so that the row of SelectedMessage is the first one in view.
void ScrollToSelectedRow();
// SelectedMessage = selection mark + 128 x position of MessageTypeCombo.
void TakeSelectedMessageFromList();
