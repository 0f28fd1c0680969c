// The settings dialog and DialogProc, the one dialog procedure behind the
// settings dialog, the key change dialog and the two probe popups. The
// dialogs run on templates without controls; everything is built here.
#include "ui/settings_dialog.h"

#include "app/startup.h"
#include "ui/key_change_dialog.h"
#include "ui/probes.h"

HWND SettingsWindow = nullptr;
int32_t DialogKind = 1;
int32_t SelectedMessage = 0;
HWND InDeviceCombo = nullptr;
HWND OutDeviceCombo = nullptr;
HWND MessageTypeCombo = nullptr;
HWND MessageList = nullptr;

void CreateSettingsControls(HWND dialog)
{
    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    SetWindowPos(dialog, nullptr, (desktop.right - 604) / 2, (desktop.bottom - 377) / 2, 604, 377, 0);
    SetWindowTextW(dialog, L"Virel の設定");
}

static void OnInitDialog(HWND window)
{
    SettingsWindow = window;
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(AppIcon));
    if (DialogKind == 1) {
        CreateSettingsControls(window);
    } else {
        CreateKeyChangeControls(window);
    }
}

static void OnClose(HWND window, WPARAM wParam)
{
    EndDialog(window, LOWORD(wParam));
    if (DialogKind == 1) {
        SettingsWindow = nullptr;
        InDeviceCombo = nullptr;
        OutDeviceCombo = nullptr;
    }
}

// Returns FALSE for every message, WM_INITDIALOG included, so the dialog
// manager never moves the focus on its own: the handlers set it themselves.
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        if (ProbeMode == 0) {
            OnInitDialog(window);
        }
        break;
    case WM_CLOSE:
        OnClose(window, wParam);
        break;
    }
    return FALSE;
}
