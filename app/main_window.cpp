// The hidden main window and its tray icon.
#include "app/main_window.h"

HWND MainWindow = nullptr;
HFONT NormalFont = nullptr;
HFONT LargeFont = nullptr;
NOTIFYICONDATAW TrayIconData = {};
