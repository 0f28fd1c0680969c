// The settings dialog and DialogProc, the one dialog procedure that serves the
// settings dialog, the key change dialog and the probe popups.
#pragma once

#include <windows.h>

#include <cstdint>

// The values of DialogKind: which dialog DialogProc builds and serves on top.
const int32_t KeyChangeDialogKind = 0;
const int32_t SettingsDialogKind = 1;

extern HWND SettingsWindow;      // the settings or key change dialog on top, or null
extern int32_t DialogKind;       // SettingsDialogKind or KeyChangeDialogKind
extern int32_t SelectedMessage;  // MessageIndex of the list's selection
extern HWND InDeviceCombo;       // non-null exactly while a settings dialog exists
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
// After a device change: refill the device combo boxes of an open settings
// dialog, selecting `device`; nothing when no settings dialog is open. The
// message probe button follows the IN combo's state.
void RefillInputDeviceCombo(int32_t device);
void RefillOutputDeviceCombo(int32_t device);
