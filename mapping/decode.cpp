// Decoding of MIDI short messages and the press/release rule, as plain values
// in and out. The channel never matters: the 16 channels share one table.
#include "mapping/decode.h"

bool DecodeShortMessage(uint32_t packed, DecodedMessage* out)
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

bool IsPress(int32_t state, int32_t polarity)
{
    int32_t on = state == 1 ? 1 : 0;
    return on != polarity;
}

InputEvent ChooseInputEvent(int32_t key, bool press)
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
        // Every key goes out as an extended key, whatever it is.
        event.keyboardFlags = press ? KeyExtendedFlag : KeyExtendedFlag | KeyUpFlag;
        break;
    }
    return event;
}

uint32_t PackShortMessage(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16;
}
