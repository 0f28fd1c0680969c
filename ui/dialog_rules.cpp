// The window-free decisions of the settings dialog, the key change dialog and
// the key probe.
#include "ui/dialog_rules.h"

#include "ui/display_names.h"

// VK_ATTN: some keyboards report it held all the time, so the probe never takes it.
static const int32_t AttentionKey = 246;
// GetKeyboardState reports a held key in the high bit and a toggle in the low bit, so this mask
// keeps a lit Caps Lock (0x01) from counting as held.
static const uint8_t KeyDownBit = 0x80;

int32_t MessageTypeOf(int32_t message)
{
    return message / RowsPerType;
}

int32_t MessageRowOf(int32_t message)
{
    return message % RowsPerType;
}

int32_t MessageFromList(int32_t selectionMark, int32_t type)
{
    // Undoes the split for rows 0..127: row 60 in the list of type 1 gives 60 + 128 = 188, and 188
    // / 128 = 1, 188 % 128 = 60 lead back.
    return selectionMark + RowsPerType * type;
}

const wchar_t* KeyCellText(int32_t key)
{
    if (key < 0 || key >= KeyCount) {
        return nullptr;
    }
    return KeyNameTable[key];
}

const wchar_t* PolarityCellText(int32_t key, int32_t polarity)
{
    // Key 0 is no assignment, and a key that drives nothing has no polarity to show.
    if (key <= 0 || polarity < 0 || polarity >= PolarityCount) {
        return nullptr;
    }
    return PolarityNameTable[polarity];
}

KeyChangeRowUpdate KeyChangeRow(int32_t key, int32_t polarity)
{
    // The two cells are decided apart: key -1 with polarity 0 leaves the key cell alone but still
    // empties the polarity cell.
    KeyChangeRowUpdate update = {false, nullptr, false, nullptr};
    if (key >= 0 && key < KeyCount) {
        update.writeKey = true;
        update.keyText = KeyNameTable[key];
    }
    if (polarity >= 0 && polarity < PolarityCount) {
        update.writePolarity = true;
        update.polarityText = key > 0 ? PolarityNameTable[polarity] : nullptr;
    }
    return update;
}

static bool SameText(const wchar_t* name, int nameSize, const wchar_t* text)
{
    for (int i = 0; i < nameSize; ++i) {
        // The terminator is compared too, so a text shorter than the name differs here, before the
        // loop could read past its end.
        if (name[i] != text[i]) {
            return false;
        }
        if (name[i] == 0) {
            return true;
        }
    }
    // Every name is terminated inside its entry; an unterminated one matches nothing.
    return false;
}

static int32_t FindName(const wchar_t (*names)[DisplayNameSize], int count, const wchar_t* text)
{
    for (int i = 0; i < count; ++i) {
        // Position and code are the same number, so the dialog can hand this index straight to a
        // combo box.
        if (SameText(names[i], DisplayNameSize, text)) {
            return i;
        }
    }
    return -1;
}

int32_t FindKeyPosition(const wchar_t* text)
{
    return FindName(KeyNameTable, KeyCount, text);
}

int32_t FindPolarityPosition(const wchar_t* text)
{
    return FindName(PolarityNameTable, PolarityCount, text);
}

void MarkKeysDown(const uint8_t state[KeyStateSize], bool alreadyDown[KeyStateSize])
{
    for (int k = 0; k < KeyStateSize; ++k) {
        alreadyDown[k] = (state[k] & KeyDownBit) != 0;
    }
}

int32_t FindNewlyHeldKey(const uint8_t state[KeyStateSize], const bool alreadyDown[KeyStateSize])
{
    for (int k = 0; k < KeyStateSize; ++k) {
        // Scanning upward settles which code wins when one press sets several: left Shift sets
        // both 16 and 160, and 16 is taken.
        if ((state[k] & KeyDownBit) != 0 && !alreadyDown[k] && k != AttentionKey) {
            return k;
        }
    }
    return -1;
}

// The keyboard messages by their numbers (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN,
// WM_SYSKEYUP), and bit 30 of their key data, the key's state before the message.
static const uint32_t KeyDownMessage = 0x0100;
static const uint32_t KeyUpMessage = 0x0101;
static const uint32_t SystemKeyDownMessage = 0x0104;
static const uint32_t SystemKeyUpMessage = 0x0105;
static const uint32_t WasDownBit = 0x40000000;

bool IgnoresHeldKeyMessage(bool held[KeyStateSize], uint32_t message, uintptr_t wParam, uint32_t keyData)
{
    bool down = message == KeyDownMessage || message == SystemKeyDownMessage;
    bool up = message == KeyUpMessage || message == SystemKeyUpMessage;
    if ((!down && !up) || wParam >= static_cast<uintptr_t>(KeyStateSize) || !held[wParam]) {
        return false;
    }
    if (down && (keyData & WasDownBit) != 0) {
        return true;
    }
    held[wParam] = false;
    return up;
}

bool AnyKeyHeld(const bool held[KeyStateSize])
{
    for (int k = 0; k < KeyStateSize; ++k) {
        if (held[k]) {
            return true;
        }
    }
    return false;
}

bool IsLearnedMessage(int32_t learned)
{
    // Two types of 128 rows give the entries 0..255; 256 would already split into type 2, which
    // has no list.
    return learned >= 0 && learned < 2 * RowsPerType;
}

const wchar_t* ProbePopupText(int32_t probeMode)
{
    switch (probeMode) {
    case KeyProbeRunning:
        return L"キーを調べます。\n調べたいキーを押したままにしてください。";
    case KeyNotFound:
        return L"キーを取得できませんでした。";
    case MessageProbeRunning:
        return L"メッセージを調べます。\nMIDI メッセージを送ってください。";
    case MessageNotFound:
        return L"メッセージを取得できませんでした。";
    }
    // NoProbe ends here as well, and InitProbePopup then leaves the popup's text as it is.
    return nullptr;
}
