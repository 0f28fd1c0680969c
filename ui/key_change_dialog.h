// The key change dialog: edits the key and switch polarity of the one MIDI
// message whose row holds the selection mark of the settings list. Served by
// DialogProc while DialogKind is 0; OK records the choice as a pending edit.
#pragma once

#include <windows.h>

extern HWND KeyCombo;       // position k is key code k
extern HWND PolarityCombo;  // position p is polarity p

void CreateKeyChangeControls(HWND dialog);
void OnKeyChangeOk(HWND dialog);
void OnKeyChangeCancel(HWND dialog);
