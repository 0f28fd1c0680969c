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

// True for a press, false for a release.
bool IsPress(int32_t state, int32_t polarity);

enum InputEventKind { NoInput, MouseInput, KeyboardInput };

struct InputEvent {
    InputEventKind kind;
    uint32_t mouseFlags;     // MOUSEEVENTF_* for MouseInput
    uint8_t virtualKey;      // low 8 bits of the key for KeyboardInput
    uint32_t keyboardFlags;  // KEYEVENTF_* for KeyboardInput
};

InputEvent ChooseInputEvent(int32_t key, bool press);

// Packs the bytes of a 3-byte library message as winmm packs MIM_DATA.
uint32_t PackShortMessage(const uint8_t* bytes);
