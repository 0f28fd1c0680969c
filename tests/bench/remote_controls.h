// Working the controls of Virel.exe's dialogs from the test process, as a
// user's clicks and choices would, and reading back what they show. Messages
// that carry only numbers (CB_SETCURSEL, LVM_SETSELECTIONMARK, WM_COMMAND)
// cross the process boundary as they are; the list view's item texts need a
// record in the other process's memory, which ReadListCellText places there.
// Nothing here waits for long: every send has a bounded timeout.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The dialog's direct children of one class, in creation order (the program
// creates its controls in tab order, and a new child goes to the bottom of
// the z-order, so GW_HWNDNEXT walks them in that order).
std::vector<HWND> ChildrenOfClass(HWND dialog, const wchar_t* className);

// The selected position of a combo box or ComboBoxEx control, -1 when none or
// when it does not answer.
int ComboSelection(HWND combo);
// The texts of a ComboBoxEx control's items, in order, of this process or
// another: CBEM_GETITEMW carries pointers that no one translates, so its
// record is placed in the control's process. The reading stops at the first
// item that does not answer, so the list comes out short.
std::vector<std::wstring> ComboItems(HWND comboEx);
// Selects a position (CB_SETCURSEL, which notifies nobody); true when taken.
bool SelectComboPosition(HWND combo, int position);
// Tells the dialog that the user picked an entry of comboEx, as the control
// itself would: WM_COMMAND with CBN_SELCHANGE and the control's handle. Sent,
// so the dialog has acted on it when this returns: only for choices that
// open no window.
bool SendComboSelectionChange(HWND dialog, HWND comboEx);

// List view: number of rows, the selection mark, and setting the mark.
int ListItemCount(HWND list);
int ListSelectionMark(HWND list);
bool SetListSelectionMark(HWND list, int row);
// The text of one cell of a list view in another process (LVM_GETITEMTEXTW
// through a record placed in that process). False when it cannot be read.
bool ReadListCellText(HWND list, int row, int column, std::wstring* text);

// Right click on the tray icon of the program whose hidden main window this
// is, then "終了(&X)" from the menu, by its mnemonic as a user types it; true
// when the menu was shown and the item chosen.
bool ChooseTrayExit(HWND mainWindow, DWORD timeoutMs);

// Posts the command of a push button to its dialog, as a click does.
bool PostButtonCommand(HWND dialog, int id);
// True when the window's thread answers a sent WM_NULL within timeoutMs: it
// is alive and pumping messages.
bool WindowAnswers(HWND window, DWORD timeoutMs = 10000);
