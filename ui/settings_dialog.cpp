// The settings dialog and DialogProc.
#include "ui/settings_dialog.h"

HWND SettingsWindow = nullptr;
int32_t DialogKind = 1;
int32_t SelectedMessage = 0;
HWND InDeviceCombo = nullptr;
HWND OutDeviceCombo = nullptr;
HWND MessageTypeCombo = nullptr;
HWND MessageList = nullptr;
