// Display names of key codes, polarities, controllers and notes, and the
// message-type texts of the settings dialog. Every name of a numbered thing
// begins with its number and ". ", so the texts of one table are pairwise
// distinct; the key change dialog finds a row's key and polarity by comparing
// texts with these tables.
//
// Everything here but BuildKeyNames is free of Win32 (display_name_text.cpp);
// BuildKeyNames (display_names.cpp) adds the keyboard layout's key names.
#pragma once

#include <cstddef>
#include <cstdint>

const int DisplayNameSize = 21;     // code units of one key or polarity entry
const int NoteNameSize = 9;         // code units of a note name buffer
const int FixedKeyNameCount = 146;  // codes 0..145 have fixed texts

// Filled once by BuildKeyNames at the main window's creation, zero before.
extern wchar_t KeyNameTable[256][DisplayNameSize];
extern wchar_t PolarityNameTable[2][DisplayNameSize];

extern const wchar_t* const ControllerNameTable[128];
// Indexed by message type (SelectedMessage / 128): 0 Control Change, 1 Note On/Off.
extern const wchar_t* const MessageTypeNameTable[2];
extern const wchar_t* const MessageColumnHeaderTable[2];  // header of list column 0

// Fills KeyNameTable and PolarityNameTable, taking the names of the
// layout-dependent punctuation keys from the keyboard layout in force.
void BuildKeyNames();

// Writes the display name of note 0..127 ("60. C3") into a buffer of
// NoteNameSize code units; any other number still gives a terminated text.
void FormatNoteName(int32_t note, wchar_t* buffer);

// The codes 186..192 and 219..222, whose engraving depends on the layout.
bool IsLayoutDependentKey(int32_t code);

// Writes the entry of a code from 146 up: the number, ". ", then `keyName`,
// cut to the entry's room without splitting a surrogate pair.
void FormatKeyEntry(int32_t code, const wchar_t* keyName, wchar_t* entry);

// Supplies the layout's name of a layout-dependent key into `name`
// (`capacity` code units, all zero on entry); leaves it empty when there is none.
typedef void (*LayoutKeyNameSource)(int32_t code, wchar_t* name, size_t capacity);

// The whole of BuildKeyNames but the system calls, which `source` stands for.
void FillKeyNames(wchar_t (*keyNames)[DisplayNameSize], wchar_t (*polarityNames)[DisplayNameSize],
                  LayoutKeyNameSource source);
