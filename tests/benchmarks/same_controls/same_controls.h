// The peer of the dialog and start-up benchmarks, in plain Win32 code and
// none of Virel's: what the benchmarks need to drive it, and what its two
// files share. Its messages and command ids have the values of Virel's, so
// the benchmarks drive both programs alike.
#pragma once

#include <windows.h>

// The hidden main window's class, and the captions of the two dialogs.
const wchar_t* const PeerWindowClass = L"Same controls peer";
const wchar_t* const PeerSettingsCaption = L"同じコントロールの設定";
const wchar_t* const PeerKeyChangeCaption = L"同じコントロールのキーの変更";

const UINT PeerTrayMessage = WM_APP + 100;  // lParam WM_LBUTTONDOWN opens the settings dialog
const int PeerChangeKeyCommand = 1100;      // WM_COMMAND to the settings dialog: the key change dialog
const int PeerExitCommand = 40001;          // WM_COMMAND to the main window: ends the program

// Made at start-up, as Virel makes its own.
extern HINSTANCE PeerInstance;
extern HICON PeerIcon;
extern HFONT PeerFont;
extern wchar_t PeerKeyNames[256][32];

INT_PTR CALLBACK PeerSettingsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
