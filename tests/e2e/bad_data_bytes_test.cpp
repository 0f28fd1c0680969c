// Virel.exe given winmm messages whose data bytes are no MIDI data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/device_choice_fixture.h"

namespace {

// winmm delivers what the driver gives. A data byte of 0x80 or more is no
// MIDI data: such a message goes through thru but drives no key, where it
// would otherwise land on another entry (CC 0xC0 on note 64's 'G') or past
// the table.
class BadDataBytesTest : public DeviceChoiceTest {};

TEST_F(BadDataBytesTest, WinmmMessagesWithADataByteFrom0x80AreNotDecoded)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Synth"});
    Prepare(false);
    HWND dialog = Launch();
    ASSERT_NE(nullptr, dialog);
    Press(dialog, IDC_CANCEL_BUTTON);
    const std::vector<SimBytes> messages = {
        {0xB0, 0xC0, 0x7F}, {0xB3, 0x40, 0x80}, {0x90, 0x80, 0x64}, {0x9F, 0xFF, 0x7F}, {0x80, 0x81, 0x00},
    };
    std::vector<RecordedInput> events = KeysFrom(in[0], messages, 0);
    EXPECT_TRUE(events.empty()) << DescribeRecordedInputs(events);
    SimBytes thru;
    for (const SimBytes& message : messages)
        thru.insert(thru.end(), message.begin(), message.end());
    EXPECT_EQ(thru, SimOutputBytes(out[0]));
    ExpectNote60PressAndRelease(in[0]);
    std::string bytes;
    ExitAndReadSettings(&bytes);
}

}  // namespace
