// Wine's Notepad as the window that receives what Virel types: starting it,
// finding its edit control and reading back the text it holds.
#pragma once

#include <windows.h>

#include <string>

#include "tests/bench/virel_process.h"

// Starts notepad.exe, opening `file` when it is not empty, and waits for its
// window (class "Notepad"). False when it does not start or show in timeoutMs.
bool StartNotepad(const std::wstring& file, VirelProcess* process, HWND* window, DWORD timeoutMs = 30000);

// The edit control of a Notepad window, null when it has none.
HWND NotepadEditControl(HWND notepad);

// The whole text of the Notepad window's edit control (WM_GETTEXT, which
// crosses processes), line ends as the control keeps them ("\r\n"). False
// when the window has no edit control.
bool ReadNotepadText(HWND notepad, std::wstring* text);
