// The input callback as the simulated WinRTMidi.dll drives it, from the
// library's own thread: thru of every message to the library out port, the
// decoding of 3-byte messages into key input, and the capture of a probe.
#include <gtest/gtest.h>

#include <vector>

#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/mapping_hook_test.h"
#include "tests/bench/input_state.h"
#include "tests/bench/sim_control.h"

namespace {

class WinRtLibraryTest : public MappingHookTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimStartSession());
        ASSERT_TRUE(SimBindWinRtMidi());
        ASSERT_NE(WinRtMidiHandle, nullptr);
        inputs = SimSetInputs(SimLibrary, {"Pads"});
        outputs = SimSetOutputs(SimLibrary, {"Synth"});
        ASSERT_EQ(winrt_open_midi_in_port(WinRtMidiHandle, 0, WinRtMidiInCallback, &WinRtInPort), 0);
        MappingHookTest::SetUp();
    }

    void TearDown() override
    {
        // As the program closes: the in port first, so no callback still sends.
        if (WinRtInPort != nullptr) {
            winrt_free_midi_in_port(WinRtInPort);
            WinRtInPort = nullptr;
        }
        WinRtMidiOutPortPtr out = WinRtOutPort.exchange(nullptr);
        if (out != nullptr) {
            winrt_free_midi_out_port(out);
        }
        SimUnbindWinRtMidi();
        MappingEnabled = 1;
        EXPECT_TRUE(SyncRecordedInput());
        // An inverted entry's Note Off leaves its key down: not for the next test.
        EXPECT_TRUE(ReleaseHeldInput()) << HeldInputNames();
    }

    void OpenOutPort()
    {
        WinRtMidiOutPortPtr out = nullptr;
        ASSERT_EQ(winrt_open_midi_out_port(WinRtMidiHandle, 0, &out), 0);
        WinRtOutPort = out;
    }

    // Sends the messages into the library's input and, once they are all
    // delivered, expects every byte of them at the out port, unchanged.
    void SendAndExpectThru(const std::vector<SimBytes>& messages)
    {
        SimBytes all;
        for (const SimBytes& message : messages) {
            ASSERT_TRUE(SimSendMidi(inputs[0], message.data(), message.size()));
            all.insert(all.end(), message.begin(), message.end());
        }
        ASSERT_TRUE(SimWaitDelivered());
        EXPECT_EQ(SimOutputBytes(outputs[0]), all);
    }

    std::vector<SimDeviceId> inputs, outputs;
};

struct KeyEvent {
    uint32_t vk;
    bool up;
};

void ExpectKeys(const std::vector<KeyEvent>& expected)
{
    EXPECT_TRUE(WaitForRecordedInput(expected.size()));
    ASSERT_TRUE(SyncRecordedInput());
    std::vector<RecordedInput> inputs = RecordedInputs();
    std::string seen = DescribeRecordedInputs(inputs);
    ASSERT_EQ(inputs.size(), expected.size()) << seen;
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(inputs[i].device, InputDevice::Keyboard) << i << "\n" << seen;
        EXPECT_EQ(inputs[i].vkCode, expected[i].vk) << i << "\n" << seen;
        EXPECT_EQ(inputs[i].up, expected[i].up) << i << "\n" << seen;
        EXPECT_FALSE(inputs[i].extended) << i << "\n" << seen;  // function keys are not extended keys
    }
}

const std::vector<SimBytes>& MixedMessages()
{
    static const std::vector<SimBytes> messages = [] {
        SimBytes sysex(300, 0x11);
        sysex.front() = 0xF0;
        sysex.back() = 0xF7;
        return std::vector<SimBytes>{
            {0xB2, 64, 127},  // decoded: press
            {0xC2, 5},        // Program Change, 2 bytes: thru only
            {0xF8},           // clock
            sysex,
            {0xE0, 64, 127},     // 3 bytes, decoded and ignored by its kind
            {0x90, 60, 100, 0},  // 4 bytes: not decoded
            {0x9F, 60, 100},     // press
            {0xB0, 64, 0},       // release
            {0x8F, 60, 64},      // release
            {0xD0, 60},          // channel aftertouch
        };
    }();
    return messages;
}

TEST_F(WinRtLibraryTest, PassesEveryMessageThroughAndDecodesThreeByteOnes)
{
    WriteMappingEntry(64, {VK_F13, 0});
    WriteMappingEntry(128 + 60, {VK_F14, 0});
    WriteMappingEntry(128 + 64, {VK_F15, 0});  // what the Pitch Bend's data could be taken for
    OpenOutPort();
    ASSERT_NO_FATAL_FAILURE(SendAndExpectThru(MixedMessages()));
    EXPECT_EQ(SimCountRecords(SimRecWinRtSend), MixedMessages().size());
    ExpectKeys({{VK_F13, false}, {VK_F14, false}, {VK_F13, true}, {VK_F14, true}});
}

TEST_F(WinRtLibraryTest, WithoutAnOutPortMessagesAreOnlyDecoded)
{
    WriteMappingEntry(64, {VK_F13, 0});
    WriteMappingEntry(128 + 60, {VK_F14, 1});
    for (const SimBytes& message : MixedMessages()) {
        ASSERT_TRUE(SimSendMidi(inputs[0], message.data(), message.size()));
    }
    ASSERT_TRUE(SimWaitDelivered());
    EXPECT_EQ(SimCountRecords(SimRecWinRtSend), 0u);
    EXPECT_TRUE(SimOutputBytes(outputs[0]).empty());
    // Note 60 is inverted: its Note On releases and its Note Off presses.
    ExpectKeys({{VK_F13, false}, {VK_F14, true}, {VK_F13, true}, {VK_F14, false}});
}

TEST_F(WinRtLibraryTest, DuringAProbeMessagesAreCapturedAndStillPassedThrough)
{
    for (int32_t index = 0; index < MessageCount; index++) {
        WriteMappingEntry(index, {VK_F13, 0});
    }
    OpenOutPort();
    MappingEnabled = 0;
    ASSERT_TRUE(SimSendMidi(inputs[0], {0xB3, 20, 127}));
    ASSERT_TRUE(SimSendMidi(inputs[0], {0x94, 61, 0}));
    ASSERT_TRUE(SimSendMidi(inputs[0], {0xC4, 7}));      // not decoded
    ASSERT_TRUE(SimSendMidi(inputs[0], {0xE4, 0, 64}));  // decoded, ignored
    ASSERT_TRUE(SimWaitDelivered());
    EXPECT_EQ(LearnedMessage.load(), 128 + 61);
    EXPECT_EQ(SimOutputBytes(outputs[0]), (SimBytes{0xB3, 20, 127, 0x94, 61, 0, 0xC4, 7, 0xE4, 0, 64}));
    ASSERT_TRUE(SyncRecordedInput());
    EXPECT_TRUE(RecordedInputs().empty()) << DescribeRecordedInputs(RecordedInputs());
}

// winmm never delivers a data byte with the top bit set; the library hands
// on whatever comes. Such a message goes through unchanged but is not
// decoded: a controller byte of 0x80 or more would drive a note's entry, a
// note byte of 0x80 or more would give the probe an index beyond the table.
const std::vector<SimBytes>& HighDataByteMessages()
{
    static const std::vector<SimBytes> messages = {
        {0xB0, 0xC0, 127},  // Control Change "192": note 64's entry
        {0xB5, 0x80, 0},    // Control Change "128": note 0's entry
        {0x90, 0x80, 100},  // Note On "128": index 256
        {0x8F, 0xFF, 64},   // Note Off "255": index 383
        {0xB0, 64, 0xFF},   // controller 64, value byte 0xFF
        {0x90, 60, 0x80},   // note 60, velocity byte 0x80
    };
    return messages;
}

TEST_F(WinRtLibraryTest, ADataByteWithTheTopBitSetIsPassedThroughButNotDecoded)
{
    for (int32_t index = 0; index < MessageCount; index++) {
        WriteMappingEntry(index, {VK_F13, 0});
    }
    OpenOutPort();
    ASSERT_NO_FATAL_FAILURE(SendAndExpectThru(HighDataByteMessages()));
    ASSERT_TRUE(SyncRecordedInput());
    EXPECT_TRUE(RecordedInputs().empty()) << DescribeRecordedInputs(RecordedInputs());

    // Nor does a probe capture them: the last decodable message wins.
    MappingEnabled = 0;
    ASSERT_TRUE(SimSendMidi(inputs[0], {0xB0, 7, 100}));
    for (const SimBytes& message : HighDataByteMessages()) {
        ASSERT_TRUE(SimSendMidi(inputs[0], message.data(), message.size()));
    }
    ASSERT_TRUE(SimWaitDelivered());
    EXPECT_EQ(LearnedMessage.load(), 7);
}

}  // namespace
