// What MidiInProc and ApplyMapping synthesise, as the desktop's low-level
// hooks see it: the decoding of every message kind, the polarities, key 0,
// keyboard keys, the three mouse buttons, odd table values, and the capture
// of a message probe. The keys used are function keys, which no program here
// reacts to; every press a test leaves behind is released in TearDown.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/mapping_hook_test.h"

namespace {

struct Expected {
    InputDevice device;
    uint32_t code;  // virtual-key code, or the mouse button as a key code (1, 2, 4)
    bool up;
    bool extended;  // keyboard: LLKHF_EXTENDED, set for an extended key only
};

// The function keys used here are not extended keys; VK_CANCEL (Break) is one.
const Expected KeyDown(uint32_t vk, bool extended = false)
{
    return {InputDevice::Keyboard, vk, false, extended};
}
const Expected KeyUp(uint32_t vk, bool extended = false)
{
    return {InputDevice::Keyboard, vk, true, extended};
}

DWORD_PTR Short(uint32_t status, uint32_t d1, uint32_t d2)
{
    return status | d1 << 8 | d2 << 16;
}

void Send(DWORD_PTR packed)
{
    MidiInProc(nullptr, MIM_DATA, 0, packed, 0);
}

class InputSynthesisTest : public MappingHookTest {
protected:
    void TearDown() override
    {
        // Nothing may stay held down for the next test or another program.
        ASSERT_TRUE(SyncRecordedInput());
        std::map<uint32_t, bool> keys, buttons;
        for (const RecordedInput& input : RecordedInputs()) {
            if (input.device == InputDevice::Keyboard) {
                keys[input.vkCode] = !input.up;
            } else {
                buttons[input.button] = !input.up;
            }
        }
        for (auto [vk, down] : keys) {
            if (down) {
                keybd_event(static_cast<BYTE>(vk), 0, KEYEVENTF_KEYUP, 0);
            }
        }
        const std::map<int32_t, DWORD> upFlags = {{LeftMouseButton, MOUSEEVENTF_LEFTUP},
                                                  {RightMouseButton, MOUSEEVENTF_RIGHTUP},
                                                  {MiddleMouseButton, MOUSEEVENTF_MIDDLEUP}};
        for (auto [button, down] : buttons) {
            if (down && upFlags.count(button)) {
                mouse_event(upFlags.at(button), 0, 0, 0, 0);
            }
        }
        EXPECT_TRUE(SyncRecordedInput());
    }

    // Waits for the count events, then for the marker, so that any event too
    // many shows up as well.
    static std::vector<RecordedInput> Collect(size_t count)
    {
        EXPECT_TRUE(WaitForRecordedInput(count)) << "only:\n" << DescribeRecordedInputs(RecordedInputs());
        EXPECT_TRUE(SyncRecordedInput());
        return RecordedInputs();
    }

    static void ExpectInputs(const std::vector<Expected>& expected, const char* what)
    {
        std::vector<RecordedInput> inputs = Collect(expected.size());
        std::string seen = DescribeRecordedInputs(inputs);
        ASSERT_EQ(inputs.size(), expected.size()) << what << ", seen:\n" << seen;
        for (size_t i = 0; i < expected.size(); i++) {
            const RecordedInput& input = inputs[i];
            EXPECT_EQ(input.device, expected[i].device) << what << " #" << i << ", seen:\n" << seen;
            EXPECT_EQ(input.up, expected[i].up) << what << " #" << i << ", seen:\n" << seen;
            EXPECT_TRUE(input.injected) << what << " #" << i;
            EXPECT_EQ(input.extraInfo, 0u) << what << " #" << i;
            if (expected[i].device == InputDevice::Keyboard) {
                EXPECT_EQ(input.vkCode, expected[i].code) << what << " #" << i << ", seen:\n" << seen;
                EXPECT_EQ(input.extended, expected[i].extended) << what << " #" << i << ", seen:\n" << seen;
            } else {
                EXPECT_EQ(input.button, static_cast<int32_t>(expected[i].code)) << what << " #" << i << ", seen:\n"
                                                                                << seen;
            }
        }
    }

    static void ExpectNoInput(const char* what)
    {
        ASSERT_TRUE(SyncRecordedInput());
        std::vector<RecordedInput> inputs = RecordedInputs();
        EXPECT_TRUE(inputs.empty()) << what << ", seen:\n" << DescribeRecordedInputs(inputs);
    }
};

TEST_F(InputSynthesisTest, DecodesControllersAndNotesOnEveryChannel)
{
    WriteMappingEntry(64, {VK_F13, 0});
    WriteMappingEntry(0, {VK_F14, 0});
    WriteMappingEntry(127, {VK_F15, 0});
    WriteMappingEntry(128 + 60, {VK_F16, 0});
    WriteMappingEntry(128, {VK_F17, 0});
    WriteMappingEntry(255, {VK_F18, 0});
    struct Case {
        DWORD_PTR packed;
        Expected event;
    };
    const Case cases[] = {
        {Short(0xB0, 64, 64), KeyDown(VK_F13)},
        {Short(0xB0, 64, 63), KeyUp(VK_F13)},
        {Short(0xBF, 64, 127), KeyDown(VK_F13)},
        {Short(0xBF, 64, 0), KeyUp(VK_F13)},
        {Short(0xB5, 0, 100), KeyDown(VK_F14)},
        {Short(0xB5, 0, 1), KeyUp(VK_F14)},
        {Short(0xB9, 127, 127), KeyDown(VK_F15)},
        {Short(0xB9, 127, 0), KeyUp(VK_F15)},
        {Short(0x90, 60, 100), KeyDown(VK_F16)},
        {Short(0x90, 60, 0), KeyUp(VK_F16)},  // Note On velocity 0 is an off
        {Short(0x9F, 60, 1), KeyDown(VK_F16)},
        {Short(0x8F, 60, 127), KeyUp(VK_F16)},  // Note Off, whatever its velocity
        {Short(0x90, 0, 127), KeyDown(VK_F17)},
        {Short(0x80, 0, 0), KeyUp(VK_F17)},
        {Short(0x9F, 127, 64), KeyDown(VK_F18)},
        {Short(0x8F, 127, 64), KeyUp(VK_F18)},
        // The unused top byte does not change the message.
        {0xAB000000 | Short(0xB3, 64, 127), KeyDown(VK_F13)},
        {0xAB000000 | Short(0xB3, 64, 0), KeyUp(VK_F13)},
    };
    for (const Case& c : cases) {
        ClearRecordedInput();
        Send(c.packed);
        char what[32];
        snprintf(what, sizeof what, "message %06X", static_cast<unsigned>(c.packed));
        ExpectInputs({c.event}, what);
    }
}

TEST_F(InputSynthesisTest, OtherKindsAndOtherWinmmMessagesGiveNothing)
{
    // Whatever the ignored message could be taken for is mapped.
    for (int32_t index = 0; index < MessageCount; index++) {
        WriteMappingEntry(index, {VK_F13, 0});
    }
    for (uint32_t status :
         {0xA0u, 0xAFu, 0xC0u, 0xCFu, 0xD0u, 0xDFu, 0xE0u, 0xEFu, 0xF0u, 0xF2u, 0xF8u, 0xFEu, 0xFFu, 0x40u, 0x00u}) {
        Send(Short(status, 64, 127));
        Send(Short(status, 1, 0));
    }
    ExpectNoInput("ignored kinds");

    for (UINT message :
         std::initializer_list<UINT>{MIM_OPEN, MIM_CLOSE, MIM_LONGDATA, MIM_ERROR, MIM_LONGERROR, MIM_MOREDATA, 0}) {
        MidiInProc(nullptr, message, 0, Short(0xB0, 64, 127), 0);
        MidiInProc(nullptr, message, 0, Short(0x80, 60, 0), 0);
    }
    ExpectNoInput("winmm messages other than MIM_DATA");
}

TEST_F(InputSynthesisTest, PolarityDecidesPressOrRelease)
{
    WriteMappingEntry(64, {VK_F13, 0});
    WriteMappingEntry(65, {VK_F14, 1});
    Send(Short(0xB0, 64, 127));
    Send(Short(0xB0, 64, 0));
    // Inverted, like a pedal that opens when pressed: 127 releases, 0 presses.
    Send(Short(0xB0, 65, 127));
    Send(Short(0xB0, 65, 0));
    Send(Short(0xB0, 65, 127));
    ExpectInputs({KeyDown(VK_F13), KeyUp(VK_F13), KeyUp(VK_F14), KeyDown(VK_F14), KeyUp(VK_F14)}, "polarities");
}

TEST_F(InputSynthesisTest, KeyZeroGivesNothingWhateverThePolarity)
{
    WriteMappingEntry(64, {0, 0});
    WriteMappingEntry(128 + 60, {0, 1});
    Send(Short(0xB0, 64, 127));
    Send(Short(0xB0, 64, 0));
    Send(Short(0x90, 60, 127));
    Send(Short(0x80, 60, 0));
    ApplyMapping(64, 1);
    ApplyMapping(128 + 60, 0);
    ExpectNoInput("key 0");
}

TEST_F(InputSynthesisTest, KeyThreeIsTheCancelKeyNotAMouseButton)
{
    WriteMappingEntry(3, {3, 0});
    Send(Short(0xB0, 3, 127));
    Send(Short(0xB0, 3, 0));
    ExpectInputs({KeyDown(VK_CANCEL, true), KeyUp(VK_CANCEL, true)}, "key 3");
}

TEST_F(InputSynthesisTest, MouseButtons)
{
    struct Case {
        int32_t key;
        UINT down;
        UINT up;
    };
    const Case cases[] = {
        {1, WM_LBUTTONDOWN, WM_LBUTTONUP}, {2, WM_RBUTTONDOWN, WM_RBUTTONUP}, {4, WM_MBUTTONDOWN, WM_MBUTTONUP}};
    for (const Case& c : cases) {
        ClearRecordedInput();
        WriteMappingEntry(128 + 36, {c.key, 0});
        Send(Short(0x90, 36, 100));
        Send(Short(0x80, 36, 0));
        ExpectInputs({{InputDevice::Mouse, static_cast<uint32_t>(c.key), false, false},
                      {InputDevice::Mouse, static_cast<uint32_t>(c.key), true, false}},
                     "mouse button");
        std::vector<RecordedInput> inputs = RecordedInputs();
        ASSERT_EQ(inputs.size(), 2u);
        EXPECT_EQ(inputs[0].message, c.down) << c.key;
        EXPECT_EQ(inputs[1].message, c.up) << c.key;
    }
}

TEST_F(InputSynthesisTest, ScanCodeComesFromTheWholeKey)
{
    struct Case {
        int32_t key;
        uint32_t vk;
        uint32_t scanCode;  // what the test prefix's keyboard layout gives the whole key
    };
    // Outside 0..255 (only a hand-edited settings file holds such keys) the low
    // 8 bits are the key and the whole value is what MapVirtualKeyW is asked,
    // which has no scan code for it.
    const Case cases[] = {{VK_F5, VK_F5, 0x3F},
                          {VK_F13, VK_F13, 0},  // a key without a scan code
                          {0x100 + VK_F6, VK_F6, 0},
                          {-0x100 + VK_F7, VK_F7, 0},
                          {static_cast<int32_t>(0x80000000u) + VK_F8, VK_F8, 0}};
    for (const Case& c : cases) {
        ClearRecordedInput();
        WriteMappingEntry(20, {c.key, 0});
        Send(Short(0xB0, 20, 127));
        Send(Short(0xB0, 20, 0));
        ExpectInputs({KeyDown(c.vk), KeyUp(c.vk)}, "key with scan code");
        std::vector<RecordedInput> inputs = RecordedInputs();
        ASSERT_EQ(inputs.size(), 2u);
        EXPECT_EQ(inputs[0].scanCode, c.scanCode) << "key " << c.key;
        EXPECT_EQ(inputs[1].scanCode, c.scanCode) << "key " << c.key;
        if (c.key != static_cast<int32_t>(c.vk)) {
            // Otherwise this case could not tell the whole key from its low bits.
            EXPECT_NE(c.scanCode, MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC) & 0xFF) << "key " << c.key;
        }
    }
}

TEST_F(InputSynthesisTest, PolarityOutsideZeroAndOneAlwaysPresses)
{
    WriteMappingEntry(30, {VK_F13, 2});
    WriteMappingEntry(31, {VK_F14, -1});
    Send(Short(0xB0, 30, 127));
    Send(Short(0xB0, 30, 0));
    Send(Short(0xB0, 31, 0));
    Send(Short(0xB0, 31, 127));
    ExpectInputs({KeyDown(VK_F13), KeyDown(VK_F13), KeyDown(VK_F14), KeyDown(VK_F14)}, "odd polarity");
}

TEST_F(InputSynthesisTest, ApplyMappingTakesOnlyOneAsOn)
{
    WriteMappingEntry(0, {VK_F13, 0});
    WriteMappingEntry(1, {VK_F14, 1});
    ApplyMapping(0, 1);
    ApplyMapping(0, 2);
    ApplyMapping(0, 1);
    ApplyMapping(0, -1);
    ApplyMapping(1, 0);
    ApplyMapping(1, 1);
    ApplyMapping(1, 64);
    ExpectInputs({KeyDown(VK_F13), KeyUp(VK_F13), KeyDown(VK_F13), KeyUp(VK_F13), KeyDown(VK_F14), KeyUp(VK_F14),
                  KeyDown(VK_F14)},
                 "states");
}

TEST_F(InputSynthesisTest, ApplyMappingIgnoresIndexesOutsideTheTable)
{
    for (int32_t index = 0; index < MessageCount; index++) {
        WriteMappingEntry(index, {VK_F13, 0});
    }
    for (uint32_t index : {256u, 257u, 512u, 0x80000000u, 0xFFFFFFFFu}) {
        ApplyMapping(index, 1);
        ApplyMapping(index, 0);
    }
    ExpectNoInput("index out of range");
}

TEST_F(InputSynthesisTest, ControllerSweepGivesOneEventPerMessage)
{
    WriteMappingEntry(7, {VK_F13, 0});
    std::vector<Expected> expected;
    for (uint32_t value = 0; value < 128; value++) {
        Send(Short(0xB0, 7, value));
        expected.push_back(value < 64 ? KeyUp(VK_F13) : KeyDown(VK_F13));
    }
    ExpectInputs(expected, "sweep");
}

TEST_F(InputSynthesisTest, WorksOnTheCallbackThread)
{
    WriteMappingEntry(128 + 40, {VK_F19, 0});
    std::thread callbackThread([] {
        Send(Short(0x92, 40, 90));
        Send(Short(0x82, 40, 0));
    });
    callbackThread.join();
    ExpectInputs({KeyDown(VK_F19), KeyUp(VK_F19)}, "from another thread");
}

TEST_F(InputSynthesisTest, ProbeCapturesTheLastMessageAndSynthesisesNothing)
{
    for (int32_t index = 0; index < MessageCount; index++) {
        WriteMappingEntry(index, {VK_F13, 0});
    }
    MappingEnabled = 0;
    LearnedMessage = -1;
    struct Step {
        DWORD_PTR packed;
        int32_t learned;
    };
    const Step steps[] = {
        {Short(0xC0, 5, 0), -1},  // Program Change: nothing yet
        {Short(0xB0, 20, 127), 20},    {Short(0x9F, 60, 100), 188}, {Short(0xE0, 0, 64), 188},  // Pitch Bend leaves it
        {Short(0xA0, 61, 10), 188},                                                             // polyphonic aftertouch
        {Short(0xD0, 70, 0), 188},                                                              // channel aftertouch
        {Short(0xF8, 0, 0), 188},                                                               // clock
        {Short(0x80, 61, 0), 189},                                                              // a Note Off counts
        {Short(0x90, 62, 0), 190},  // so does Note On velocity 0
        {Short(0xBF, 21, 0), 21},   // and a controller at 0
        {Short(0xF0, 0x7E, 0x7F), 21},
    };
    for (const Step& step : steps) {
        Send(step.packed);
        EXPECT_EQ(LearnedMessage.load(), step.learned) << std::hex << step.packed;
    }
    MidiInProc(nullptr, MIM_LONGDATA, 0, Short(0xB0, 30, 127), 0);
    EXPECT_EQ(LearnedMessage.load(), 21);
    ExpectNoInput("probe");

    // Once the probe is over, messages drive the mapping again.
    MappingEnabled = 1;
    Send(Short(0xB0, 22, 127));
    Send(Short(0xB0, 22, 0));
    ExpectInputs({KeyDown(VK_F13), KeyUp(VK_F13)}, "after the probe");
    EXPECT_EQ(LearnedMessage.load(), 21);
}

TEST_F(InputSynthesisTest, CommittedEditsReachTheDecoderPendingOnesDoNot)
{
    WriteMappingEntry(50, {VK_F13, 0});
    SetPendingEdit(50, VK_F14, 1);
    Send(Short(0xB0, 50, 127));
    Send(Short(0xB0, 50, 0));
    CommitPendingEdits();
    Send(Short(0xB0, 50, 127));
    Send(Short(0xB0, 50, 0));
    ExpectInputs({KeyDown(VK_F13), KeyUp(VK_F13), KeyUp(VK_F14), KeyDown(VK_F14)}, "commit");
}

}  // namespace
