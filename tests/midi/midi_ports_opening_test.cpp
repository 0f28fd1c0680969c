// OpenMidiInput on both back ends: the port calls of an opening, and the
// status text and tooltip that name the device, whatever its name holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "mapping/input_synthesis.h"
#include "midi/device_choice.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/bench/sim_control.h"
#include "tests/midi/midi_ports_fixture.h"

namespace {

std::wstring WinmmInName(UINT index)
{
    MIDIINCAPSW caps = {};
    midiInGetDevCapsW(index, &caps, sizeof caps);
    return caps.szPname;
}

TEST_P(PortsTest, OpensTheInputAndShowsItsName)
{
    std::vector<SimDeviceId> in = Inputs({"Keys", "Pedal"});
    ASSERT_EQ(1, OpenMidiInput(1));
    EXPECT_EQ(Prefix + L"Pedal:OK", Status());
    if (Library()) {
        EXPECT_EQ(std::vector<std::string>{"winrt_open_midi_in_port(1)=0"}, Calls());
        EXPECT_NE(nullptr, WinRtInPort);
    } else {
        EXPECT_EQ((std::vector<std::string>{"midiInOpen(1)=0", "midiInStart(1)=0"}), Calls());
        EXPECT_NE(nullptr, MidiInHandle);
    }
    ASSERT_TRUE(SimSendMidi(in[1], {0xB2, 64, 127}));
    ASSERT_TRUE(SimWaitDelivered());
    EXPECT_EQ(64, LearnedMessage.load()) << "the input drives the decoder";

    ASSERT_EQ(1, OpenMidiInput(0));
    EXPECT_EQ(Prefix + L"Keys:OK", Status());
    EXPECT_EQ(InputReplacedCalls(1, 0), Calls());
}

// A driver may fill the whole name field of the caps record and leave no
// terminator: the name ends within the field, at 31 characters, as in the
// device combo boxes, whatever follows the field.
TEST_F(WinmmPortsTest, ANameFillingTheWholeCapsFieldEndsWithinIt)
{
    const std::string name = "A device name of forty characters, 12345";
    ASSERT_EQ(40u, name.size());
    std::vector<SimDeviceId> in = Inputs({name});
    SimSetQuirks(SimQuirkFullCapsNames);
    const std::wstring shown(name.begin(), name.begin() + 31);
    ASSERT_EQ(1, OpenMidiInput(0));
    EXPECT_EQ(Prefix + shown + L":OK", Status());
    SimSetOpenError(in[0], MMSYSERR_ALLOCATED);
    EXPECT_EQ(0, OpenMidiInput(0));
    EXPECT_EQ(Prefix + shown + L":" + ErrorText(MMSYSERR_ALLOCATED), Status());
}

struct NameCase {
    const char* label;
    std::string bytes;
};

TEST_P(PortsTest, TheTooltipStaysValidWhateverTheNames)
{
    std::string high;
    for (int b = 0x80; b <= 0xFF; b++)
        high += static_cast<char>(b);
    const NameCase cases[] = {
        {"empty", ""},
        {"31 bytes", std::string(31, 'a')},
        {"32 bytes", std::string(32, 'b')},
        {"300 bytes", std::string(300, 'c')},
        {"bytes above 0x7F", high},
        {"Shift_JIS", "\x83\x65\x83\x58"},
        {"format", "%s%n%%"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        Inputs({c.bytes});
        ASSERT_EQ(1, OpenMidiInput(0));
        std::wstring status = Status();
        ASSERT_EQ(0u, status.find(Prefix));
        EXPECT_EQ(L":OK", status.substr(status.size() - 3)) << "the outcome is never crowded out";
        std::wstring name;
        if (Library()) {
            for (unsigned char byte : c.bytes)
                name += static_cast<wchar_t>(byte);  // byte by byte, no code page
        } else {
            name = WinmmInName(0);
        }
        if (Prefix.size() + name.size() + 3 <= 127) {
            EXPECT_EQ(Prefix + name + L":OK", status);
        } else {
            EXPECT_EQ(Prefix + name.substr(0, 127 - Prefix.size() - 4) + L"\u2026:OK", status);
        }

        SimSetOpenError(SimDeviceAt(backend, SimIn, 0), 7);
        ASSERT_EQ(0, OpenMidiInput(0));
        status = Status();
        EXPECT_EQ(0u, status.find(Prefix));
        EXPECT_LE(status.size(), 127u);
    }
}

// After a start-up input that failed on the library back end, the output's
// opening opens the in port it needs the regular way, so that the tooltip
// names the device that now drives the mapping instead of the failure.
TEST_F(LibraryPortsTest, AnInPortTheOutputOpensAfreshTellsTheTooltip)
{
    Inputs({"Keys"});
    Outputs({"Synth"});
    EXPECT_EQ(0, OpenMidiInput(3));
    EXPECT_EQ(Prefix + ErrorText(MMSYSERR_BADDEVICEID), Status());
    ASSERT_EQ(1, OpenMidiOutput(0, 0));
    EXPECT_NE(nullptr, WinRtInPort);
    EXPECT_EQ(Prefix + L"Keys:OK", Status());
    EXPECT_EQ(0, OpenInputDevice());
}

}  // namespace
