// The hidden main window: tray icon and tooltip, fonts, tray menu commands,
// InjectMappingMessage and the reaction to MIDI devices coming and going.
#pragma once

#include <windows.h>
#include <shellapi.h>

extern HWND MainWindow;
extern HFONT NormalFont;
extern HFONT LargeFont;
extern NOTIFYICONDATAW TrayIconData;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
