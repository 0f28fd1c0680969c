// The program's own texts as the tests look for them and compare with them:
// the captions of its windows and the texts of its boxes, written once here
// for every test and benchmark. The caption of the boxes and the main window
// is the program's own constant; the others are written out, so that a test
// still holds the program to them.
#pragma once

#include "app/program_title.h"

extern const wchar_t* const ProgramCaption;          // ProgramTitle: the main window and every box
extern const wchar_t* const SettingsCaption;         // "Virel の設定"
extern const wchar_t* const KeyChangeCaption;        // "キーの変更"
extern const wchar_t* const DeviceErrorText;         // ShowDeviceError's two lines
extern const wchar_t* const SaveFailedText;          // the box of a failed save on Exit
extern const wchar_t* const SettingsKeptText;        // Exit's box for a file unread at start-up
extern const wchar_t* const SettingsUnreadableText;  // start-up's warning for that file
extern const wchar_t* const ProbeRunningText;        // the message probe's first popup
