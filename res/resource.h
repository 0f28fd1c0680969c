// Identifiers shared by virel.rc and the code: resources, tray menu commands
// and the ids of the dialog controls that the code creates and dispatches on.
// Plain #defines only, so that windres reads it as well as the compiler.
#pragma once

// Resources
#define IDI_APP 101            // icon group: 32 x 32 and 16 x 16, 16 colours
#define IDR_TRAYMENU 102       // the tray menu; popup 0 is what is shown
#define IDD_SETTINGS 106       // settings and key change dialogs (no controls)
#define IDD_PROBE_RUNNING 107  // probe popup while a probe listens (two lines)
#define IDD_PROBE_RESULT 110   // probe popup when nothing was found (one line)

// Tray menu commands
#define IDM_EXIT 40001          // "終了(&X)"
#define IDM_KEY_SETTINGS 40006  // "キー設定(&S)"

// Controls of the settings and key change dialogs
#define IDC_MESSAGE_LIST 100    // the settings list (WM_NOTIFY NM_DBLCLK)
#define IDC_PROBE_MESSAGE 1000  // "メッセージを調べる(&M)"
#define IDC_CHANGE_KEY 1100     // "キーを変更する(&K)"
#define IDC_OK_BUTTON 1200      // "&OK" of either dialog
#define IDC_CANCEL_BUTTON 1300  // "キャンセル(&C)" of either dialog
#define IDC_PROBE_KEY 1400      // "キーを調べる(&K)"

// The one static control of the probe popups
#define IDC_STATIC (-1)
