// Small helpers shared by the settings and key change dialogs: child controls
// at fixed pixel positions in NormalFont, balloon tooltips, ComboBoxEx items.
#pragma once

#include <windows.h>

// Creates a child control; the id goes in the menu argument. No font yet.
HWND CreateChild(HWND dialog, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y,
                 int width, int height, int id);
void SetNormalFont(HWND control);
// CreateChild followed by SetNormalFont.
HWND CreateControl(HWND dialog, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y,
                   int width, int height, int id);

// The balloon tooltip control of a dialog, with the program's delays.
HWND CreateDialogTooltip(HWND dialog);
// Adds a tool; the tooltip's owner (the dialog) receives its notifications.
void AddTooltip(HWND tooltip, HWND tool, const wchar_t* text);
// The combo box inside a ComboBoxEx control, which is the tool of its tooltip.
HWND InnerCombo(HWND comboEx);

// Inserts text at position in a ComboBoxEx, from a record the caller keeps
// zeroed apart from what this sets.
void InsertComboText(HWND comboEx, COMBOBOXEXITEMW* item, int position, const wchar_t* text);

// Places a dialog of the given pixel size in the middle of the desktop.
void CentreDialog(HWND dialog, int width, int height);
