// The MIDI input callback and the synthesis of key and mouse input. This runs
// inside winmm's or WinRTMidi.dll's callback thread, and for
// InjectMappingMessage on the UI thread, so it allocates nothing, takes no lock
// and keeps no state: one table entry read, one input call per message.
#include "mapping/input_synthesis.h"

#include "mapping/decode.h"
#include "mapping/message_table.h"

std::atomic<int32_t> MappingEnabled{1};
std::atomic<int32_t> LearnedMessage{-1};

static_assert(MouseLeftDownFlag == MOUSEEVENTF_LEFTDOWN && MouseLeftUpFlag == MOUSEEVENTF_LEFTUP);
static_assert(MouseRightDownFlag == MOUSEEVENTF_RIGHTDOWN && MouseRightUpFlag == MOUSEEVENTF_RIGHTUP);
static_assert(MouseMiddleDownFlag == MOUSEEVENTF_MIDDLEDOWN && MouseMiddleUpFlag == MOUSEEVENTF_MIDDLEUP);
static_assert(KeyExtendedFlag == KEYEVENTF_EXTENDEDKEY && KeyUpFlag == KEYEVENTF_KEYUP);

void CALLBACK MidiInProc(HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
    if (message != MIM_DATA || !IsDecodableShortMessage(static_cast<uint32_t>(param1))) {
        return;
    }
    DecodedMessage decoded;
    if (!DecodeShortMessage(static_cast<uint32_t>(param1), &decoded)) {
        return;
    }
    if (MappingEnabled.load(std::memory_order_relaxed) != 0) {
        ApplyMapping(static_cast<uint32_t>(decoded.index), decoded.state);
    } else {
        // A message probe is running: the last message decoded wins.
        LearnedMessage.store(decoded.index, std::memory_order_relaxed);
    }
}

void ApplyMapping(uint32_t index, int32_t state)
{
    if (index >= MessageCount) {
        return;
    }
    // Each field once: the UI thread may be committing this entry meanwhile.
    int32_t polarity = MappingTable[index].polarity.load(std::memory_order_relaxed);
    int32_t key = MappingTable[index].key.load(std::memory_order_relaxed);
    InputEvent event = ChooseInputEvent(key, IsPress(state, polarity));
    switch (event.kind) {
    case NoInput:
        break;
    case MouseInput:
        mouse_event(event.mouseFlags, 0, 0, 0, 0);
        break;
    case KeyboardInput: {
        // The whole key goes to MapVirtualKeyW; a key without a scan code gets 0.
        BYTE scanCode = static_cast<BYTE>(MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC));
        keybd_event(event.virtualKey, scanCode, event.keyboardFlags, 0);
        break;
    }
    }
}
