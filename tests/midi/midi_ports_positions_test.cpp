// Where the ports are: the library's own count bounds its inputs, an open
// input that moved or vanished is closed and the new one opened, and each
// port remembers the device it was opened at.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "midi/device_choice.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/bench/sim_control.h"
#include "tests/midi/midi_ports_fixture.h"

namespace {

// Ports that only the library lists (Bluetooth MIDI devices, say) open like
// any other: the watcher's own count bounds the index, whatever winmm lists.
TEST_F(LibraryPortsTest, TheWatchersCountBoundsTheIndexAndGuardsTheName)
{
    SimSetInputs(SimWinmm, {"1", "2", "3"});
    SimSetInputs(SimLibrary, {"A"});
    EXPECT_EQ(0, OpenMidiInput(2)) << "winmm lists more, the library's count decides";
    EXPECT_EQ(Prefix + ErrorText(MMSYSERR_BADDEVICEID), Status());
    for (const SimRecord& record : SimLog()) {
        EXPECT_NE(SimRecWinRtGetPortName, record.kind) << "no name asked beyond the watcher's count";
    }
    EXPECT_EQ(std::vector<std::string>{}, Calls());

    SimSetInputs(SimWinmm, {"only one"});
    SimSetInputs(SimLibrary, {"A", "B", "C"});
    EXPECT_EQ(1, OpenMidiInput(2)) << "beyond winmm's count, within the library's";
    EXPECT_EQ(Prefix + L"C:OK", Status());
    EXPECT_EQ(std::vector<std::string>{"winrt_open_midi_in_port(2)=0"}, Calls());
    SimSetInputs(SimWinmm, {});
    EXPECT_EQ(1, OpenMidiInput(1)) << "with no winmm input at all";
    EXPECT_EQ(Prefix + L"B:OK", Status());
    EXPECT_EQ((std::vector<std::string>{"winrt_free_midi_in_port(2)=0", "winrt_open_midi_in_port(1)=0"}), Calls());
}

TEST_P(PortsTest, AnInputThatMovedOrVanishedIsClosedAndTheNewOneOpened)
{
    std::vector<SimDeviceId> in = Inputs({"A", "B"});
    ASSERT_EQ(1, OpenMidiInput(1));
    SimPlug(SimWinmm, SimIn, "New", 0);
    SimPlug(SimLibrary, SimIn, "New", 0);
    Calls();
    ASSERT_EQ(1, OpenMidiInput(2));
    EXPECT_EQ(Prefix + L"B:OK", Status());
    EXPECT_EQ(InputReplacedCalls(2, 2), Calls());

    SimUnplug(in[1]);
    ASSERT_EQ(1, OpenMidiInput(0));
    EXPECT_EQ(Prefix + L"New:OK", Status());
    EXPECT_EQ(InputReplacedCalls(-1, 0), Calls());
    EXPECT_EQ(0, SimOpenCount(in[0]) + SimOpenCount(in[1]));
}

// Each port remembers the device it was opened at, a trial or a probe's
// included, until it is closed.
TEST_P(PortsTest, EachPortTellsTheDeviceItWasOpenedAt)
{
    Inputs({"A", "B", "C"});
    Outputs({"X", "Y"});
    EXPECT_EQ(-1, OpenInputDevice());
    EXPECT_EQ(-1, OpenOutputDevice());
    ASSERT_EQ(1, OpenMidiInput(2));
    EXPECT_EQ(2, OpenInputDevice());
    ASSERT_EQ(1, OpenMidiOutput(2, 1));
    EXPECT_EQ(1, OpenOutputDevice());
    EXPECT_EQ(2, OpenInputDevice());
    ASSERT_EQ(1, OpenProbeInput(1));
    EXPECT_EQ(1, OpenInputDevice());
    EXPECT_EQ(0, OpenMidiInput(7));
    EXPECT_EQ(-1, OpenInputDevice());
    ASSERT_EQ(1, OpenMidiOutput(0, -1));
    EXPECT_EQ(-1, OpenOutputDevice());
}

}  // namespace
