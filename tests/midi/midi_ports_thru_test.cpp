// Thru on both back ends: a winmm input connected to the output whichever
// opens second and disconnected before either closes, and the library's in
// port freed before its out port, so that its callback never sends to a
// freed port, under a flood and without the export that frees in ports.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mapping/input_synthesis.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/bench/sim_control.h"
#include "tests/midi/midi_ports_fixture.h"

namespace {

// A message from `input` reaches `output`, and only it, by thru.
void ExpectThru(SimDeviceId input, SimDeviceId output, const SimBytes& message)
{
    ASSERT_TRUE(SimSendMidi(input, message.data(), message.size()));
    ASSERT_TRUE(SimWaitDelivered());
    EXPECT_EQ(message, SimOutputBytes(output));
}

TEST_F(WinmmPortsTest, WinmmThruJoinsWhicheverSideOpensSecond)
{
    std::vector<SimDeviceId> in = Inputs({"Keys"});
    std::vector<SimDeviceId> out = Outputs({"Synth", "Sampler"});
    ASSERT_EQ(1, OpenMidiInput(0));
    ASSERT_EQ(1, OpenMidiOutput(0, 1));
    EXPECT_EQ(
        (std::vector<std::string>{"midiInOpen(0)=0", "midiInStart(0)=0", "midiOutOpen(1)=0", "midiConnect(0,1)=0"}),
        Calls());
    ExpectThru(in[0], out[1], {0x90, 60, 100});

    ASSERT_EQ(1, OpenMidiInput(0));
    EXPECT_EQ((std::vector<std::string>{"midiDisconnect(0,1)=0", "midiInReset(0)=0", "midiInClose(0)=0",
                                        "midiInOpen(0)=0", "midiInStart(0)=0", "midiConnect(0,1)=0"}),
              Calls());
    ASSERT_EQ(1, OpenMidiOutput(0, 0));
    EXPECT_EQ((std::vector<std::string>{"midiDisconnect(0,1)=0", "midiOutReset(1)=0", "midiOutClose(1)=0",
                                        "midiOutOpen(0)=0", "midiConnect(0,0)=0"}),
              Calls());
    ASSERT_EQ(1, OpenMidiOutput(0, -1));
    EXPECT_EQ((std::vector<std::string>{"midiDisconnect(0,0)=0", "midiOutReset(0)=0", "midiOutClose(0)=0"}), Calls());
    EXPECT_EQ(nullptr, MidiOutHandle);
    EXPECT_NE(nullptr, MidiInHandle) << "closing the output leaves the input open";
    ASSERT_EQ(1, OpenMidiOutput(0, -1));
    EXPECT_EQ(std::vector<std::string>{}, Calls()) << "-1 opens nothing";

    // The output first, the input second.
    ClosePorts();
    Calls();
    ASSERT_EQ(1, OpenMidiOutput(0, 0));
    ASSERT_EQ(1, OpenMidiInput(0));
    EXPECT_EQ(
        (std::vector<std::string>{"midiOutOpen(0)=0", "midiInOpen(0)=0", "midiInStart(0)=0", "midiConnect(0,0)=0"}),
        Calls());
    ExpectThru(in[0], out[0], {0xB0, 7, 99});
    for (const SimRecord& record : SimLog()) {
        if (record.kind == SimRecMidiInClose || record.kind == SimRecMidiOutClose) {
            EXPECT_EQ(0u, record.arg) << "closed while still connected: " << SimRecordText(record);
        }
    }
}

TEST_F(LibraryPortsTest, LibraryThruAndTheInPortAroundOutputChanges)
{
    std::vector<SimDeviceId> in = Inputs({"Keys", "Pads"});
    std::vector<SimDeviceId> out = Outputs({"Synth", "Sampler"});
    ASSERT_EQ(1, OpenMidiInput(0));
    ASSERT_EQ(1, OpenMidiOutput(0, 0));
    EXPECT_EQ((std::vector<std::string>{"winrt_open_midi_in_port(0)=0", "winrt_open_midi_out_port(0)=0"}), Calls());
    SimBytes sysex = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    ASSERT_TRUE(SimSendMidi(in[0], {0x99, 36, 127}));
    ASSERT_TRUE(SimSendMidi(in[0], sysex.data(), sysex.size()));
    ASSERT_TRUE(SimSendMidi(in[0], {0xF8}));
    ASSERT_TRUE(SimWaitDelivered());
    SimBytes expected = {0x99, 36, 127};
    expected.insert(expected.end(), sysex.begin(), sysex.end());
    expected.push_back(0xF8);
    EXPECT_EQ(expected, SimOutputBytes(out[0])) << "every message passes through, any length";
    EXPECT_EQ(128 + 36, LearnedMessage.load());

    ASSERT_EQ(1, OpenMidiOutput(0, 1));
    EXPECT_EQ((std::vector<std::string>{"winrt_free_midi_in_port(0)=0", "winrt_free_midi_out_port(0)=0",
                                        "winrt_open_midi_out_port(1)=0", "winrt_open_midi_in_port(0)=0"}),
              Calls());
    ASSERT_EQ(1, OpenMidiOutput(0, -1));
    EXPECT_EQ((std::vector<std::string>{"winrt_free_midi_in_port(0)=0", "winrt_free_midi_out_port(1)=0",
                                        "winrt_open_midi_in_port(0)=0"}),
              Calls());
    EXPECT_NE(nullptr, WinRtInPort) << "input keeps driving the mapping";
    EXPECT_EQ(nullptr, WinRtOutPort.load());

    // An input opened on another device for trial stays while no out port
    // was open, and is replaced by input inIndex once one was.
    ASSERT_EQ(1, OpenMidiInput(1));
    ASSERT_EQ(1, OpenMidiOutput(0, 0));
    ASSERT_EQ(1, OpenMidiOutput(0, 1));
    EXPECT_EQ((std::vector<std::string>{"winrt_free_midi_in_port(0)=0", "winrt_open_midi_in_port(1)=0",
                                        "winrt_open_midi_out_port(0)=0", "winrt_free_midi_in_port(1)=0",
                                        "winrt_free_midi_out_port(0)=0", "winrt_open_midi_out_port(1)=0",
                                        "winrt_open_midi_in_port(0)=0"}),
              Calls());

    SimSetOpenError(out[0], 7);
    EXPECT_EQ(0, OpenMidiOutput(0, 0));
    EXPECT_EQ((std::vector<std::string>{"winrt_free_midi_in_port(0)=0", "winrt_free_midi_out_port(1)=0",
                                        "winrt_open_midi_out_port(0)=7", "winrt_open_midi_in_port(0)=0"}),
              Calls());
    EXPECT_NE(nullptr, WinRtInPort);
    EXPECT_EQ(nullptr, WinRtOutPort.load());
}

// The library callback sends to the out port from its own thread while the
// UI thread swaps outputs: freeing the in port first means no message is
// ever sent to a freed out port. Each send takes a millisecond while the
// swaps go on (SimQuirkSlowLibrarySends), so that the callback is nearly
// always inside one when an output is freed: a free that did not wait for
// the callback shows up as a send on a freed port.
TEST_F(LibraryPortsTest, SwappingOutputsUnderAFloodNeverSendsToAFreedPort)
{
    std::vector<SimDeviceId> in = Inputs({"Keys"});
    Outputs({"Synth", "Sampler"});
    ASSERT_EQ(1, OpenMidiInput(0));
    ASSERT_EQ(1, OpenMidiOutput(0, 0));
    SimSetQuirks(SimQuirkSlowLibrarySends);
    // A freed in port drops what arrives meanwhile, so one burst would be gone
    // by the first swap: the input keeps coming, in bursts of 1,000 from a
    // thread of its own, until the swaps are done or the log holds 300,000
    // records (it holds 524,288). The swaps go on until at least 40 are made
    // and a message has reached the callback since the first, then make one more.
    const size_t chunk = 1000;
    SimBytes messages;
    for (size_t i = 0; i < chunk; i++)
        messages.insert(messages.end(), {0xB0, static_cast<uint8_t>(i % 128), 64});
    std::atomic<bool> swapping{true}, queued{true};
    std::thread input([&] {
        for (int round = 0; swapping; round++) {
            if (round % 10 == 9 && SimLog().size() >= 300000)
                return;
            if (!SimSendMidiBurst(in[0], messages.data(), 3, chunk)) {
                queued = false;
                return;
            }
        }
    });
    bool arriving = SimWaitForRecords(SimRecWinRtInData, 1);
    size_t swapsMade = 0, deliveredAtFirstSwap = 0;
    bool opened = arriving;
    ULONGLONG start = GetTickCount64();
    for (bool more = true; opened && more; swapsMade++) {
        more = swapsMade < 40 ||
               (SimCountRecords(SimRecWinRtInData) <= deliveredAtFirstSwap && GetTickCount64() - start < 20000);
        opened = OpenMidiOutput(0, static_cast<int32_t>(swapsMade % 2)) == 1;
        if (swapsMade == 0)
            deliveredAtFirstSwap = SimCountRecords(SimRecWinRtInData);
    }
    // What is still queued goes through at full speed.
    SimSetQuirks(0);
    swapping = false;
    input.join();
    ASSERT_TRUE(arriving);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(queued);
    ASSERT_TRUE(SimWaitDelivered());
    ASSERT_FALSE(SimLogOverflowed());
    size_t sent = 0, swaps = 0, deliveredBetweenSwaps = 0, deliveredAfterSwaps = 0, swapsSeen = 0;
    std::vector<SimRecord> log = SimLog();
    for (const SimRecord& record : log)
        swaps += record.kind == SimRecWinRtFreeOutPort;
    for (const SimRecord& record : log) {
        if (record.kind == SimRecWinRtSend) {
            ASSERT_EQ(0, record.result) << SimRecordText(record);
            sent++;
        } else if (record.kind == SimRecWinRtFreeOutPort) {
            swapsSeen++;
        } else if (record.kind == SimRecWinRtInData && swapsSeen > 0) {
            (swapsSeen < swaps ? deliveredBetweenSwaps : deliveredAfterSwaps)++;
        }
    }
    EXPECT_EQ(swapsMade, swaps);
    EXPECT_GT(sent, 0u);
    // The log proves the overlap: messages reached the callback after the
    // first output was freed and before the last one was.
    EXPECT_GT(deliveredBetweenSwaps, 0u) << "the burst did not overlap the swaps (" << deliveredAfterSwaps
                                         << " messages came after them)";
}

// A library without winrt_free_midi_in_port cannot stop an in port's
// callback, which sends to the out port: no out port is ever freed under it.
// Thru still follows the output chosen, and "(なし)" stops it.
TEST_F(LibraryPortsTest, WithoutFreeingInPortsNoOutPortIsFreed)
{
    winrt_free_midi_in_port = nullptr;
    std::vector<SimDeviceId> in = Inputs({"Keys"});
    std::vector<SimDeviceId> out = Outputs({"Synth", "Sampler"});
    ASSERT_EQ(1, OpenMidiInput(0));
    ASSERT_EQ(1, OpenMidiOutput(0, 0));
    ASSERT_EQ(1, OpenMidiOutput(0, 1));
    ASSERT_TRUE(SimSendMidi(in[0], {0x90, 60, 100}));
    ASSERT_TRUE(SimWaitDelivered());
    ASSERT_EQ(1, OpenMidiOutput(0, -1));
    ASSERT_TRUE(SimSendMidi(in[0], {0x80, 60, 0}));
    ASSERT_TRUE(SimWaitDelivered());
    ASSERT_EQ(1, OpenMidiOutput(0, 0));
    CloseAllPorts();
    EXPECT_EQ((std::vector<std::string>{"winrt_open_midi_in_port(0)=0", "winrt_open_midi_out_port(0)=0",
                                        "winrt_open_midi_out_port(1)=0", "winrt_open_midi_out_port(0)=0"}),
              Calls());
    EXPECT_EQ(nullptr, WinRtOutPort.load());
    EXPECT_TRUE(SimOutputBytes(out[0]).empty());
    EXPECT_EQ((SimBytes{0x90, 60, 100}), SimOutputBytes(out[1]));
    for (const SimRecord& record : SimLog()) {
        if (record.kind == SimRecWinRtSend) {
            EXPECT_EQ(0, record.result) << SimRecordText(record);
        }
    }
}

// The probe's input replaces the open one through the one closing path, and
// a winmm input connected for thru is disconnected before it is closed.
TEST_F(WinmmPortsTest, TheProbeInputClosesTheOpenInputAsEveryOpeningDoes)
{
    Inputs({"A", "B"});
    Outputs({"X"});
    ASSERT_EQ(1, OpenMidiInput(0));
    ASSERT_EQ(1, OpenMidiOutput(0, 0));
    Calls();
    ASSERT_EQ(1, OpenProbeInput(1));
    EXPECT_EQ((std::vector<std::string>{"midiDisconnect(0,0)=0", "midiInReset(0)=0", "midiInClose(0)=0",
                                        "midiInOpen(1)=0", "midiInStart(1)=0"}),
              Calls());
}

}  // namespace
