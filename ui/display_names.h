// Display names of key codes, polarities, controllers and notes, and the
// message-type texts of the settings dialog.
#pragma once

#include <cstdint>

const int DisplayNameSize = 21;
const int NoteNameSize = 9;

extern wchar_t KeyNameTable[256][DisplayNameSize];
extern wchar_t PolarityNameTable[2][DisplayNameSize];
extern const wchar_t* const ControllerNameTable[128];

void BuildKeyNames();
void FormatNoteName(int32_t note, wchar_t* buffer);  // buffer of NoteNameSize code units
