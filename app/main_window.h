// The hidden main window: tray icon and tooltip, fonts, tray menu commands,
// InjectMappingMessage and the reaction to MIDI devices coming and going.
#pragma once

#include <windows.h>
#include <shellapi.h>

extern HWND MainWindow;
extern HFONT NormalFont;
extern HFONT LargeFont;
extern NOTIFYICONDATAW TrayIconData;
// True once the Exit command has begun; the tray icon and menu then do nothing.
extern bool ExitStarted;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
