// The program inside the test process, with its dialogs driven as a user
// would drive them. The real start-up runs once (InitializeApplication, with
// the resources and the manifest of the built Virel.exe, so the dialogs use
// the same templates and the same common controls as the product). Each test
// opens the settings dialog the way a tray click does, on this thread; a
// driver thread waits for the dialog, works it with posted clicks, selections
// and keys, reads back what it shows, and ends it. Whatever the driver leaves
// open is closed afterwards, so a failing test never hangs the run.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Starts the program once; later calls return the same main window.
HWND StartProgramOnce();
DWORD ProgramThreadId();

// Puts the tables and the dialog state back as a start without settings
// file leaves them: factory mapping, nothing pending, SelectedMessage 64.
void ResetProgramState();

// Opens the settings dialog as a left click on the tray icon does and runs
// driver(dialog) on another thread until the dialog has ended. Returns false
// when the dialog did not appear.
bool RunSettingsDialog(const std::function<void(HWND dialog)>& driver);

// Waits for a visible dialog-class window of the program thread with this caption.
HWND WaitForDialog(const wchar_t* caption, HWND owner = nullptr);
// Waits for a probe popup (a dialog without caption owned by owner).
HWND WaitForPopup(HWND owner);
bool WaitGone(HWND window);

// Makes sure every message posted to the window so far has been handled:
// a sent message is answered only after the posted ones ahead of it.
void Sync(HWND window);

// What a person does.
void PostCommand(HWND dialog, int id);
void ChooseComboPosition(HWND dialog, HWND comboEx, int position);
void PostDoubleClickOnList(HWND dialog);
void PressKey(BYTE virtualKey);
void HoldKey(BYTE virtualKey);
void ReleaseKey(BYTE virtualKey);
void PressCloseBox(HWND dialog);

// What the dialogs show.
std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);
std::vector<HWND> ChildrenOf(HWND dialog);
RECT ClientRectOf(HWND control, HWND dialog);  // in the dialog's client coordinates
std::wstring ListCell(HWND list, int row, int column);
std::wstring ListHeader(HWND list, int column);
int ListColumnWidth(HWND list, int column);
int ListTopRow(HWND list);
int ListSelectedRow(HWND list);
int ListFocusedRow(HWND list);
int ListSelectionMark(HWND list);
int ListVisibleRows(HWND list);
std::vector<std::wstring> ComboItems(HWND comboEx);
int ComboSelection(HWND comboEx);
std::wstring ComboSelectedText(HWND comboEx);
HWND FocusedWindow();

struct Tool {
    HWND tool;
    UINT flags;
    HWND owner;
    std::wstring text;
    UINT size;
};
// The tooltip control(s) owned by the dialog, and the tools of the first one.
std::vector<HWND> TooltipsOf(HWND dialog);
std::vector<Tool> ToolsOf(HWND tooltip);
