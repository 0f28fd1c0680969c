// The decisions of the settings and key change dialogs and of the key probe
// that need no window: splitting a MessageIndex into type and row, which
// texts a list row shows, finding a row's key and polarity among the name
// tables, which key the key probe takes and which key messages the key
// change dialog ignores after it. Free of Win32, so tests reach
// every case directly.
#pragma once

#include <cstdint>

const int RowsPerType = 128;
const int KeyCount = 256;
const int PolarityCount = 2;
const int KeyStateSize = 256;
const int32_t NoRow = -1;

// Both truncate toward zero, so -1 gives type 0 and row -1.
int32_t MessageTypeOf(int32_t message);
int32_t MessageRowOf(int32_t message);
// The MessageIndex of the list's selection mark in the list of a type.
int32_t MessageFromList(int32_t selectionMark, int32_t type);

// The texts of columns 1 and 2 of a row whose effective entry is (key,
// polarity); null for an empty cell. Keys outside 0..255 and polarities
// outside 0..1 (only a settings file holds those) give empty cells.
const wchar_t* KeyCellText(int32_t key);
const wchar_t* PolarityCellText(int32_t key, int32_t polarity);

// What OK of the key change dialog writes into the edited row for the
// selected positions (-1 for none) of its two combo boxes.
struct KeyChangeRowUpdate {
    bool writeKey;
    const wchar_t* keyText;
    bool writePolarity;
    const wchar_t* polarityText;  // null empties the cell
};
KeyChangeRowUpdate KeyChangeRow(int32_t key, int32_t polarity);

// The first position whose name equals text exactly (whole string, code unit
// by code unit), or -1. The names are fixed arrays of `nameSize` code units.
int32_t FindKeyPosition(const wchar_t* text);
int32_t FindPolarityPosition(const wchar_t* text);

// The key probe. A key counts as down when bit 0x80 of its byte is set.
void MarkKeysDown(const uint8_t state[KeyStateSize], bool alreadyDown[KeyStateSize]);
// The lowest code that is down now, was not down when the probe started and
// is not VK_ATTN (246); -1 when no code qualifies.
int32_t FindNewlyHeldKey(const uint8_t state[KeyStateSize], const bool alreadyDown[KeyStateSize]);

// Keys held when a key probe ends. The probe leaves no window with the focus,
// so a held key's repeats reach the key change dialog as system keys, whose
// characters the dialog takes for the mnemonics of its buttons; until it is
// released, every key message of such a key is ignored. `held` starts as the
// probe's keyboard state (MarkKeysDown). True when the message (its number,
// wParam and the key data of lParam) is to be ignored: a key-down or
// key-up of a held key. The key-up ends the holding of its key. So does a
// key-down that is no repeat (bit 30 of the key data clear: the key was up
// before), which shows that the key was released where the dialog did not
// see it; that key-down is a new press and passes, and so do characters and
// every other message.
bool IgnoresHeldKeyMessage(bool held[KeyStateSize], uint32_t message, uintptr_t wParam, uint32_t keyData);
bool AnyKeyHeld(const bool held[KeyStateSize]);

// Whether the message probe found a message: LearnedMessage names an entry
// of the table (-1 means nothing arrived; nothing else is a row to show).
bool IsLearnedMessage(int32_t learned);

// The values of ProbeMode: which probe popup is up, if any.
const int32_t NoProbe = 0;
const int32_t KeyProbeRunning = 1;
const int32_t KeyNotFound = 2;
const int32_t MessageProbeRunning = 3;
const int32_t MessageNotFound = 4;

// The text of the probe popup for a ProbeMode; null for any other value.
const wchar_t* ProbePopupText(int32_t probeMode);
