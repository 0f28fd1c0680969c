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

// Packs a message the way winmm hands it over: status in bits 0..7, first data byte in 8..15,
// second in 16..23. Short(0xB0, 64, 127) gives 0x7F40B0. Nothing is masked, so an argument above
// 0xFF would spill into the next field.
DWORD_PTR Short(uint32_t status, uint32_t d1, uint32_t d2)
{
    return status | d1 << 8 | d2 << 16;
}

// Calls MidiInProc on the calling thread, so whatever it stores, such as LearnedMessage, can be
// read as soon as Send returns. Synthesised input still has to reach the hook, which is why tests
// wait through Collect or ExpectNoInput.
void Send(DWORD_PTR packed)
{
    MidiInProc(nullptr, MIM_DATA, 0, packed, 0);
}

class InputSynthesisTest : public MappingHookTest {
protected:
    // Replays the record to find what is still held, then sends the missing releases. The sync
    // comes first so that events still on their way are counted.
    void TearDown() override
    {
        // Nothing may stay held down for the next test or another program.
        ASSERT_TRUE(SyncRecordedInput());
        // Later events overwrite earlier ones, so each map ends with the last known state: down,
        // down, up leaves false. Keys and buttons are kept apart because the button codes 1, 2 and
        // 4 also lie in the range of virtual-key codes.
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
        // A release needs the flag of its own button. The count check below skips a button that is
        // not listed here, for which at() would throw.
        const std::map<int32_t, DWORD> upFlags = {{LeftMouseButton, MOUSEEVENTF_LEFTUP},
                                                  {RightMouseButton, MOUSEEVENTF_RIGHTUP},
                                                  {MiddleMouseButton, MOUSEEVENTF_MIDDLEUP}};
        for (auto [button, down] : buttons) {
            if (down && upFlags.count(button)) {
                mouse_event(upFlags.at(button), 0, 0, 0, 0);
            }
        }
        // The releases pass through the hook too. Waiting for them here keeps them out of the next
        // test's record.
        EXPECT_TRUE(SyncRecordedInput());
    }

    // Waits for the count events, then for the marker, so that any event too
    // many shows up as well.
    static std::vector<RecordedInput> Collect(size_t count)
    {
        // Only an EXPECT, because gtest's ASSERT macros need a function returning void. After a
        // timeout the caller still gets the events that did arrive and can print them.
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

    // There is no number of events to wait for here, so the sync does the work: anything
    // synthesised earlier has been recorded once it returns, and an empty record then means that
    // nothing was sent.
    static void ExpectNoInput(const char* what)
    {
        ASSERT_TRUE(SyncRecordedInput());
        std::vector<RecordedInput> inputs = RecordedInputs();
        EXPECT_TRUE(inputs.empty()) << what << ", seen:\n" << DescribeRecordedInputs(inputs);
    }
};

TEST_F(InputSynthesisTest, DecodesControllersAndNotesOnEveryChannel)
{
    // Controllers use entries 0..127 and notes 128..255, so these entries include both ends of
    // both ranges. Each has its own key, so a message decoded to a wrong entry shows up as a wrong
    // key or as no event.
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
    // Short(0x9F, 127, 64) shows the path: kind 0x90 with note 127 names entry 128 + 127 = 255,
    // velocity 64 is not 0 and so is on, and polarity 0 makes that a press of VK_F18.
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
    // Clearing for each case lets ExpectInputs demand exactly one event. Each press is followed by
    // a case that releases the same key, so no clear loses a key that stays down.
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
    // Each status is sent with a second data byte of 127 and of 0, so that one wrongly taken for a
    // controller or a note would give a press or a release.
    for (uint32_t status :
         {0xA0u, 0xAFu, 0xC0u, 0xCFu, 0xD0u, 0xDFu, 0xE0u, 0xEFu, 0xF0u, 0xF2u, 0xF8u, 0xFEu, 0xFFu, 0x40u, 0x00u}) {
        Send(Short(status, 64, 127));
        Send(Short(status, 1, 0));
    }
    ExpectNoInput("ignored kinds");

    // The payloads are valid messages that would press and release VK_F13 under MIM_DATA. Only the
    // winmm message number can be the reason that nothing happens.
    for (UINT message :
         std::initializer_list<UINT>{MIM_OPEN, MIM_CLOSE, MIM_LONGDATA, MIM_ERROR, MIM_LONGERROR, MIM_MOREDATA, 0}) {
        MidiInProc(nullptr, message, 0, Short(0xB0, 64, 127), 0);
        MidiInProc(nullptr, message, 0, Short(0x80, 60, 0), 0);
    }
    ExpectNoInput("winmm messages other than MIM_DATA");
}

// A case of the table below: the entries written, the messages given in turn
// (a packed short message to MidiInProc, or an index and state to ApplyMapping)
// and every event the hooks must see, in order.
struct SynthesisMessage {
    bool toApplyMapping;
    DWORD_PTR packed;  // MidiInProc
    uint32_t index;    // ApplyMapping
    int32_t state;
};

SynthesisMessage Midi(uint32_t status, uint32_t d1, uint32_t d2)
{
    return {false, Short(status, d1, d2), 0, 0};
}
SynthesisMessage Apply(uint32_t index, int32_t state)
{
    return {true, 0, index, state};
}

struct SynthesisEvent {
    Expected input;
    UINT message = 0;       // the hook's wParam where the case pins it, else 0
    int64_t scanCode = -1;  // the scan code where the case pins it, else -1
};

struct SynthesisCase {
    const char* name;
    std::vector<std::pair<int32_t, MappingEntry>> entries;
    std::vector<SynthesisMessage> messages;
    std::vector<SynthesisEvent> events;
};

std::vector<std::pair<int32_t, MappingEntry>> EveryEntry(MappingEntry entry)
{
    std::vector<std::pair<int32_t, MappingEntry>> entries;
    for (int32_t index = 0; index < MessageCount; index++) {
        entries.push_back({index, entry});
    }
    return entries;
}

SynthesisCase MouseButtonCase(const char* name, int32_t key, UINT down, UINT up)
{
    const uint32_t button = static_cast<uint32_t>(key);
    return {name,
            {{128 + 36, {key, 0}}},
            {Midi(0x90, 36, 100), Midi(0x80, 36, 0)},
            {{{InputDevice::Mouse, button, false, false}, down}, {{InputDevice::Mouse, button, true, false}, up}}};
}

// Outside 0..255 (only a hand-edited settings file holds such keys) the low 8
// bits are the key and the whole value is what MapVirtualKeyW is asked, which
// has no scan code for it. scanCode is what the test prefix's keyboard layout
// gives the whole key.
SynthesisCase ScanCodeCase(const char* name, int32_t key, uint32_t vk, int64_t scanCode)
{
    return {name,
            {{20, {key, 0}}},
            {Midi(0xB0, 20, 127), Midi(0xB0, 20, 0)},
            {{KeyDown(vk), 0, scanCode}, {KeyUp(vk), 0, scanCode}}};
}

// Every value of one controller gives one event, with no event of the same
// state dropped as a repeat.
SynthesisCase ControllerSweepCase()
{
    SynthesisCase sweep = {"ControllerSweepGivesOneEventPerMessage", {{7, {VK_F13, 0}}}, {}, {}};
    for (uint32_t value = 0; value < 128; value++) {
        sweep.messages.push_back(Midi(0xB0, 7, value));
        sweep.events.push_back({value < 64 ? KeyUp(VK_F13) : KeyDown(VK_F13)});
    }
    return sweep;
}

const SynthesisCase SynthesisCases[] = {
    {"PolarityDecidesPressOrRelease",
     {{64, {VK_F13, 0}}, {65, {VK_F14, 1}}},
     // Inverted, like a pedal that opens when pressed: 127 releases, 0 presses.
     {Midi(0xB0, 64, 127), Midi(0xB0, 64, 0), Midi(0xB0, 65, 127), Midi(0xB0, 65, 0), Midi(0xB0, 65, 127)},
     {{KeyDown(VK_F13)}, {KeyUp(VK_F13)}, {KeyUp(VK_F14)}, {KeyDown(VK_F14)}, {KeyUp(VK_F14)}}},
    {"KeyZeroGivesNothingWhateverThePolarity",
     {{64, {0, 0}}, {128 + 60, {0, 1}}},
     {Midi(0xB0, 64, 127), Midi(0xB0, 64, 0), Midi(0x90, 60, 127), Midi(0x80, 60, 0), Apply(64, 1), Apply(128 + 60, 0)},
     {}},
    {"KeyThreeIsTheCancelKeyNotAMouseButton",
     {{3, {3, 0}}},
     {Midi(0xB0, 3, 127), Midi(0xB0, 3, 0)},
     {{KeyDown(VK_CANCEL, true)}, {KeyUp(VK_CANCEL, true)}}},
    MouseButtonCase("MouseButtons_Left", LeftMouseButton, WM_LBUTTONDOWN, WM_LBUTTONUP),
    MouseButtonCase("MouseButtons_Right", RightMouseButton, WM_RBUTTONDOWN, WM_RBUTTONUP),
    MouseButtonCase("MouseButtons_Middle", MiddleMouseButton, WM_MBUTTONDOWN, WM_MBUTTONUP),
    ScanCodeCase("ScanCodeComesFromTheWholeKey_F5", VK_F5, VK_F5, 0x3F),
    ScanCodeCase("ScanCodeComesFromTheWholeKey_F13HasNone", VK_F13, VK_F13, 0),
    ScanCodeCase("ScanCodeComesFromTheWholeKey_F6Plus0x100", 0x100 + VK_F6, VK_F6, 0),
    ScanCodeCase("ScanCodeComesFromTheWholeKey_F7Less0x100", -0x100 + VK_F7, VK_F7, 0),
    ScanCodeCase("ScanCodeComesFromTheWholeKey_F8WithTheTopBit", static_cast<int32_t>(0x80000000u) + VK_F8, VK_F8, 0),
    {"PolarityOutsideZeroAndOneAlwaysPresses",
     {{30, {VK_F13, 2}}, {31, {VK_F14, -1}}},
     {Midi(0xB0, 30, 127), Midi(0xB0, 30, 0), Midi(0xB0, 31, 0), Midi(0xB0, 31, 127)},
     {{KeyDown(VK_F13)}, {KeyDown(VK_F13)}, {KeyDown(VK_F14)}, {KeyDown(VK_F14)}}},
    {"ApplyMappingTakesOnlyOneAsOn",
     {{0, {VK_F13, 0}}, {1, {VK_F14, 1}}},
     {Apply(0, 1), Apply(0, 2), Apply(0, 1), Apply(0, -1), Apply(1, 0), Apply(1, 1), Apply(1, 64)},
     {{KeyDown(VK_F13)},
      {KeyUp(VK_F13)},
      {KeyDown(VK_F13)},
      {KeyUp(VK_F13)},
      {KeyDown(VK_F14)},
      {KeyUp(VK_F14)},
      {KeyDown(VK_F14)}}},
    {"ApplyMappingIgnoresIndexesOutsideTheTable",
     EveryEntry({VK_F13, 0}),
     {Apply(256, 1), Apply(256, 0), Apply(257, 1), Apply(257, 0), Apply(512, 1), Apply(512, 0), Apply(0x80000000u, 1),
      Apply(0x80000000u, 0), Apply(0xFFFFFFFFu, 1), Apply(0xFFFFFFFFu, 0)},
     {}},
    ControllerSweepCase(),
};

// A failing case names itself, not its bytes.
void PrintTo(const SynthesisCase& c, std::ostream* out)
{
    *out << c.name;
}

class InputSynthesisCaseTest : public InputSynthesisTest, public testing::WithParamInterface<SynthesisCase> {};

TEST_P(InputSynthesisCaseTest, WriteEntriesSendMessagesSeeEvents)
{
    const SynthesisCase& c = GetParam();
    for (const auto& [index, entry] : c.entries) {
        WriteMappingEntry(index, entry);
    }
    for (const SynthesisMessage& m : c.messages) {
        if (m.toApplyMapping) {
            ApplyMapping(m.index, m.state);
        } else {
            Send(m.packed);
        }
    }
    if (c.events.empty()) {
        ExpectNoInput(c.name);
        return;
    }
    std::vector<Expected> expected;
    for (const SynthesisEvent& event : c.events) {
        expected.push_back(event.input);
    }
    ExpectInputs(expected, c.name);
    std::vector<RecordedInput> inputs = RecordedInputs();
    ASSERT_EQ(inputs.size(), c.events.size());
    for (size_t i = 0; i < inputs.size(); i++) {
        if (c.events[i].message != 0) {
            EXPECT_EQ(inputs[i].message, c.events[i].message) << "#" << i;
        }
        if (c.events[i].scanCode >= 0) {
            EXPECT_EQ(inputs[i].scanCode, c.events[i].scanCode) << "#" << i;
        }
    }
    // A scan code pinned for a key outside 0..255 must differ from the one of
    // its low 8 bits, or the case could not tell the whole key from them.
    for (const auto& [index, entry] : c.entries) {
        uint32_t lowBits = static_cast<uint32_t>(entry.key) & 0xFF;
        if (static_cast<uint32_t>(entry.key) == lowBits) {
            continue;
        }
        for (const SynthesisEvent& event : c.events) {
            if (event.scanCode >= 0) {
                EXPECT_NE(event.scanCode, MapVirtualKeyW(lowBits, MAPVK_VK_TO_VSC) & 0xFF) << "key " << entry.key;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InputSynthesisCaseTest, testing::ValuesIn(SynthesisCases),
                         [](const testing::TestParamInfo<SynthesisCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(InputSynthesisTest, WorksOnTheCallbackThread)
{
    WriteMappingEntry(128 + 40, {VK_F19, 0});
    std::thread callbackThread([] {
        Send(Short(0x92, 40, 90));
        Send(Short(0x82, 40, 0));
    });
    // Joining first means that both messages have been handled before the wait for their events
    // begins.
    callbackThread.join();
    ExpectInputs({KeyDown(VK_F19), KeyUp(VK_F19)}, "from another thread");
}

TEST_F(InputSynthesisTest, ProbeCapturesTheLastMessageAndSynthesisesNothing)
{
    // With every entry mapped, a message that drove the mapping during the probe could not go
    // unnoticed.
    for (int32_t index = 0; index < MessageCount; index++) {
        WriteMappingEntry(index, {VK_F13, 0});
    }
    // While MappingEnabled is 0, a decoded message stores its table index in LearnedMessage
    // instead of pressing a key. The -1 makes it visible that the first step learns nothing.
    MappingEnabled = 0;
    LearnedMessage = -1;
    struct Step {
        DWORD_PTR packed;
        int32_t learned;
    };
    // The steps build on one another: an ignored kind must leave the index of the step before it.
    // Short(0x9F, 60, 100) learns 128 + 60 = 188, and the four ignored messages after it keep 188.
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
    // The payload would be learned as 30 if MidiInProc did not check the message number first.
    MidiInProc(nullptr, MIM_LONGDATA, 0, Short(0xB0, 30, 127), 0);
    EXPECT_EQ(LearnedMessage.load(), 21);
    // Must come before the mapping is switched on again, since the record is not cleared in
    // between.
    ExpectNoInput("probe");

    // Once the probe is over, messages drive the mapping again.
    MappingEnabled = 1;
    Send(Short(0xB0, 22, 127));
    Send(Short(0xB0, 22, 0));
    ExpectInputs({KeyDown(VK_F13), KeyUp(VK_F13)}, "after the probe");
    // Controller 22 drove the mapping but did not replace the learned 21: an index is captured
    // only while the mapping is off.
    EXPECT_EQ(LearnedMessage.load(), 21);
}

TEST_F(InputSynthesisTest, CommittedEditsReachTheDecoderPendingOnesDoNot)
{
    WriteMappingEntry(50, {VK_F13, 0});
    // The pending edit differs in key and polarity, so its effect cannot be confused with that of
    // the committed entry.
    SetPendingEdit(50, VK_F14, 1);
    Send(Short(0xB0, 50, 127));
    Send(Short(0xB0, 50, 0));
    CommitPendingEdits();
    Send(Short(0xB0, 50, 127));
    Send(Short(0xB0, 50, 0));
    // The same two messages are sent before and after the commit. Before it, 127 presses VK_F13;
    // after it, polarity 1 makes 127 release VK_F14 and 0 press it.
    ExpectInputs({KeyDown(VK_F13), KeyUp(VK_F13), KeyUp(VK_F14), KeyDown(VK_F14)}, "commit");
}

}  // namespace
