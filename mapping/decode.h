// Pure decisions of the mapping engine, free of Win32: decoding a packed MIDI
// short message, the press/release rule and the choice of input call.
#pragma once

#include <cstdint>

struct DecodedMessage {
    int32_t index;  // MessageIndex 0..255
    int32_t state;  // 1 on, 0 off
};

// Decodes Control Change, Note On and Note Off on any channel. Returns false
// for every other kind, leaving *out untouched.
bool DecodeShortMessage(uint32_t packed, DecodedMessage* out);

// True for a press, false for a release. Only a state of 1 is on; a polarity
// other than 0 and 1 matches neither state, so it always presses.
bool IsPress(int32_t state, int32_t polarity);

enum InputEventKind { NoInput, MouseInput, KeyboardInput };

struct InputEvent {
    InputEventKind kind;
    uint32_t mouseFlags;     // MOUSEEVENTF_* for MouseInput
    uint8_t virtualKey;      // low 8 bits of the key for KeyboardInput
    uint32_t keyboardFlags;  // KEYEVENTF_* for KeyboardInput
};

// The input flags by value, so that this file needs no windows.h; the input
// module checks them against the system's names.
const uint32_t MouseLeftDownFlag = 0x0002;
const uint32_t MouseLeftUpFlag = 0x0004;
const uint32_t MouseRightDownFlag = 0x0008;
const uint32_t MouseRightUpFlag = 0x0010;
const uint32_t MouseMiddleDownFlag = 0x0020;
const uint32_t MouseMiddleUpFlag = 0x0040;
const uint32_t KeyExtendedFlag = 0x0001;
const uint32_t KeyUpFlag = 0x0002;

// Key 0 gives nothing, 1, 2 and 4 the left, right and middle button, every
// other value (3 and values outside 0..255 included) the keyboard.
InputEvent ChooseInputEvent(int32_t key, bool press);

// Packs the bytes of a 3-byte library message as winmm packs MIM_DATA.
uint32_t PackShortMessage(const uint8_t* bytes);
