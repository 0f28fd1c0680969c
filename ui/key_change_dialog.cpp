// The key change dialog: building it, preselecting the row's key and
// polarity, and its OK, Cancel and close.
#include "ui/key_change_dialog.h"

HWND KeyCombo = nullptr;
HWND PolarityCombo = nullptr;

void CreateKeyChangeControls(HWND dialog)
{
    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    SetWindowPos(dialog, nullptr, (desktop.right - 421) / 2, (desktop.bottom - 195) / 2, 421, 195, 0);
    SetWindowTextW(dialog, L"キーの変更");
}
