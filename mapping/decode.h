// Pure decisions of the mapping engine, free of Win32: decoding a packed MIDI
// short message, the press/release rule, the choice of input call and which
// keys are extended keys. They are defined here, inline, because the MIDI
// callback runs all of them for every message and a call apiece would cost
// more than the work they do.
// The channel never matters: the 16 channels share one table.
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

// Whether a virtual-key code names an extended key, one whose scan code the
// keyboard sends after the prefix byte E0. Programs that read scan codes
// (games through DirectInput or raw input, remote desktop and virtual machine
// windows) take a code with the prefix for another key: C (2E) with it is
// Volume Down, Shift (2A) the "fake shift". The list is Microsoft's: the
// extended keys of "Keyboard Input Overview" (Extended-Key Flag: right Alt
// and Ctrl, Insert, Delete, Home, End, Page Up, Page Down, the arrows, Num
// Lock, Break, Print Screen, the keypad's / and Enter), and the keys whose
// scan set 1 make code starts with E0 in its "USB HID to PS/2 Scan Code
// Translation Table" (the Windows keys, Applications, System Sleep, and the
// browser, volume, media and launch keys, VK_BROWSER_BACK to VK_LAUNCH_APP2).
// The keypad's Enter shares VK_RETURN with the main Enter, and the generic
// VK_SHIFT, VK_CONTROL and VK_MENU are the left-hand keys: none is extended.
// A fixed list, because MapVirtualKeyW's MAPVK_VK_TO_VSC_EX, which gives the
// prefix on Windows, gives none under Wine 8 (not even for Page Down).
bool IsExtendedKey(uint8_t virtualKey);

// Key 0 gives nothing, 1, 2 and 4 the left, right and middle button, every
// other value (3 and values outside 0..255 included) the keyboard, with the
// extended-key flag exactly for the extended keys.
InputEvent ChooseInputEvent(int32_t key, bool press);

// Packs the bytes of a 3-byte library message as winmm packs MIM_DATA.
uint32_t PackShortMessage(const uint8_t* bytes);

// Whether a packed message is one the decoder may see: both data bytes below
// 0x80. A data byte with the top bit set is no MIDI data, yet a driver or the
// library may pass on whatever it gets, and such a byte would alias (a
// controller of 0x80 or more driving a note's entry) or name an entry beyond
// the table. Such messages still go through thru, but are not decoded.
bool IsDecodableShortMessage(uint32_t packed);
// The same for a library message, which must also be exactly 3 bytes long.
bool IsDecodableLibraryMessage(const uint8_t* bytes, uint32_t count);

// Definitions.

inline bool DecodeShortMessage(uint32_t packed, DecodedMessage* out)
{
    uint32_t kind = packed & 0xF0;
    uint32_t d1 = (packed >> 8) & 0xFF;
    uint32_t d2 = (packed >> 16) & 0xFF;
    switch (kind) {
    case 0x80:  // Note Off: the release velocity does not matter
        *out = {static_cast<int32_t>(128 + d1), 0};
        return true;
    case 0x90:  // Note On: velocity 0 is the usual way of sending a Note Off
        *out = {static_cast<int32_t>(128 + d1), d2 != 0 ? 1 : 0};
        return true;
    case 0xB0:  // Control Change: a switch controller is on from 64
        *out = {static_cast<int32_t>(d1), d2 >= 64 ? 1 : 0};
        return true;
    default:
        return false;
    }
}

inline bool IsPress(int32_t state, int32_t polarity)
{
    int32_t on = state == 1 ? 1 : 0;
    return on != polarity;
}

inline bool IsExtendedKey(uint8_t virtualKey)
{
    switch (virtualKey) {
    case 0x03:  // VK_CANCEL, Break
    case 0x21:  // VK_PRIOR, Page Up
    case 0x22:  // VK_NEXT, Page Down
    case 0x23:  // VK_END
    case 0x24:  // VK_HOME
    case 0x25:  // VK_LEFT
    case 0x26:  // VK_UP
    case 0x27:  // VK_RIGHT
    case 0x28:  // VK_DOWN
    case 0x2C:  // VK_SNAPSHOT, Print Screen
    case 0x2D:  // VK_INSERT
    case 0x2E:  // VK_DELETE
    case 0x5B:  // VK_LWIN
    case 0x5C:  // VK_RWIN
    case 0x5D:  // VK_APPS
    case 0x5F:  // VK_SLEEP
    case 0x6F:  // VK_DIVIDE, the keypad's /
    case 0x90:  // VK_NUMLOCK
    case 0xA3:  // VK_RCONTROL
    case 0xA5:  // VK_RMENU
        return true;
    default:
        // VK_BROWSER_BACK (0xA6) to VK_LAUNCH_APP2 (0xB7)
        return virtualKey >= 0xA6 && virtualKey <= 0xB7;
    }
}

inline InputEvent ChooseInputEvent(int32_t key, bool press)
{
    InputEvent event = {NoInput, 0, 0, 0};
    switch (key) {
    case 0:
        break;
    case 1:
        event.kind = MouseInput;
        event.mouseFlags = press ? MouseLeftDownFlag : MouseLeftUpFlag;
        break;
    case 2:
        event.kind = MouseInput;
        event.mouseFlags = press ? MouseRightDownFlag : MouseRightUpFlag;
        break;
    case 4:
        event.kind = MouseInput;
        event.mouseFlags = press ? MouseMiddleDownFlag : MouseMiddleUpFlag;
        break;
    default:
        event.kind = KeyboardInput;
        event.virtualKey = static_cast<uint8_t>(key & 0xFF);
        event.keyboardFlags = (IsExtendedKey(event.virtualKey) ? KeyExtendedFlag : 0) | (press ? 0 : KeyUpFlag);
        break;
    }
    return event;
}

inline uint32_t PackShortMessage(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16;
}

inline bool IsDecodableShortMessage(uint32_t packed)
{
    return (packed & 0x808000) == 0;
}

inline bool IsDecodableLibraryMessage(const uint8_t* bytes, uint32_t count)
{
    return count == 3 && IsDecodableShortMessage(PackShortMessage(bytes));
}
