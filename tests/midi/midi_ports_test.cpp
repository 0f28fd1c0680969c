// OpenMidiInput and OpenMidiOutput on both back ends, driven in process
// through the device simulators: the port calls and their order, thru, the
// status text and tooltip against the system's own texts, open failures,
// devices that move, vanish or fail every call, and names of any content.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "mapping/input_synthesis.h"
#include "midi/device_choice.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/bench/sim_control.h"

namespace {

const std::wstring Prefix = L"Virel v2.2:";

// Closes whatever a test left open, in the program's shutdown order; a test
// that took a library export away leaves its port to be forgotten.
void ClosePorts()
{
    SimClearFailures();
    CloseAllPorts();
    WinRtInPort = nullptr;
    WinRtOutPort = nullptr;
}

// The common frame: a fresh session, closed ports, input captured instead of
// mapped, and the library bound or not.
class PortsFixture : public ::testing::Test {
protected:
    explicit PortsFixture(SimBackend backend) : backend(backend) {}
    void SetUp() override
    {
        ASSERT_TRUE(SimStartSession());
        ClosePorts();
        SimUnbindWinRtMidi();
        // Input reaches the probe's capture, never the desktop.
        MappingEnabled = 0;
        LearnedMessage = -1;
        if (Library()) {
            ASSERT_TRUE(SimBindWinRtMidi());
        }
        wmemset(StatusText, L'#', StatusTextSize);
        wmemset(TrayIconData.szTip, L'#', ARRAYSIZE(TrayIconData.szTip));
        mark = SimPortCalls().size();
    }
    void TearDown() override
    {
        ClosePorts();
        SimUnbindWinRtMidi();
        MappingEnabled = 1;
    }
    bool Library() const { return backend == SimLibrary; }
    // Sets the input lists: the winmm count bounds the index on both back ends.
    std::vector<SimDeviceId> Inputs(const std::vector<std::string>& names)
    {
        std::vector<SimDeviceId> winmm = SimSetInputs(SimWinmm, names);
        std::vector<SimDeviceId> library = SimSetInputs(SimLibrary, names);
        return Library() ? library : winmm;
    }
    std::vector<SimDeviceId> Outputs(const std::vector<std::string>& names)
    {
        std::vector<SimDeviceId> winmm = SimSetOutputs(SimWinmm, names);
        std::vector<SimDeviceId> library = SimSetOutputs(SimLibrary, names);
        return Library() ? library : winmm;
    }
    // Port calls since SetUp or the last call of this.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> texts = SimPortCallTexts();
        std::vector<std::string> since(texts.begin() + static_cast<std::ptrdiff_t>(std::min(mark, texts.size())),
                                       texts.end());
        mark = texts.size();
        return since;
    }
    // The calls that replace the open input, at position `from` now (-1 when
    // it is gone), by input `to`: each back end's, from a table whose "@" is
    // the old position and "#" the new one.
    std::vector<std::string> InputReplacedCalls(int from, int to) const
    {
        static const std::vector<std::string> winmm = {"midiInReset(@)=0", "midiInClose(@)=0", "midiInOpen(#)=0",
                                                       "midiInStart(#)=0"};
        static const std::vector<std::string> library = {"winrt_free_midi_in_port(@)=0",
                                                         "winrt_open_midi_in_port(#)=0"};
        std::vector<std::string> calls = Library() ? library : winmm;
        for (std::string& call : calls) {
            size_t at = call.find_first_of("@#");
            call.replace(at, 1, std::to_string(call[at] == '@' ? from : to));
        }
        return calls;
    }
    SimBackend backend;
    size_t mark = 0;
};

class PortsTest : public PortsFixture, public ::testing::WithParamInterface<SimBackend> {
protected:
    PortsTest() : PortsFixture(GetParam()) {}
};

class WinmmPortsTest : public PortsFixture {
protected:
    WinmmPortsTest() : PortsFixture(SimWinmm) {}
};

class LibraryPortsTest : public PortsFixture {
protected:
    LibraryPortsTest() : PortsFixture(SimLibrary) {}
};

std::wstring ErrorText(MMRESULT code)
{
    wchar_t text[128] = {};
    midiInGetErrorTextW(code, text, 128);
    return text;
}

std::wstring NoDeviceText()
{
    wchar_t* message = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
    if (FormatMessageW(flags, nullptr, 1167, GetThreadUILanguage(), reinterpret_cast<LPWSTR>(&message), 0, nullptr) ==
        0)
        FormatMessageW(flags, nullptr, 1167, 1033, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    std::wstring text = message != nullptr ? message : L"";
    LocalFree(message);
    return text;
}

// The status text, after checking that it and the tooltip are one valid,
// terminated string within their 128 units.
std::wstring Status()
{
    size_t length = wcsnlen(StatusText, StatusTextSize);
    EXPECT_LT(length, static_cast<size_t>(StatusTextSize));
    EXPECT_LT(wcsnlen(TrayIconData.szTip, 128), 128u);
    EXPECT_EQ(0, wmemcmp(StatusText, TrayIconData.szTip, length + 1)) << "tooltip is a copy of the status";
    return std::wstring(StatusText, length < StatusTextSize ? length : 0);
}

std::wstring WinmmInName(UINT index)
{
    MIDIINCAPSW caps = {};
    midiInGetDevCapsW(index, &caps, sizeof caps);
    return caps.szPname;
}

INSTANTIATE_TEST_SUITE_P(BackEnds, PortsTest, ::testing::Values(SimWinmm, SimLibrary),
                         [](const ::testing::TestParamInfo<SimBackend>& info) {
                             return info.param == SimWinmm ? "Winmm" : "Library";
                         });

TEST_P(PortsTest, NoInputDeviceShowsTheSystemsText)
{
    // The other back end's devices do not count.
    SimSetInputs(SimWinmm, Library() ? std::vector<std::string>{"listed by winmm only"} : std::vector<std::string>{});
    SimSetInputs(SimLibrary,
                 Library() ? std::vector<std::string>{} : std::vector<std::string>{"listed by the library only"});
    EXPECT_EQ(0, OpenMidiInput(0));
    std::wstring text = NoDeviceText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(Prefix + text, Status());
    EXPECT_EQ(std::vector<std::string>{}, Calls()) << "nothing is opened";
    EXPECT_EQ(nullptr, MidiInHandle);
    EXPECT_EQ(nullptr, WinRtInPort);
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

TEST_P(PortsTest, OpenFailuresShowTheNameAndTheSystemsText)
{
    struct Case {
        int32_t code;    // what the open returns
        MMRESULT shown;  // whose text the status shows
    };
    const std::vector<Case> cases = Library()
                                        ? std::vector<Case>{{4, 2}, {6, 11}, {7, 7}, {1, 1}, {2, 1}, {11, 1}, {99, 1}}
                                        : std::vector<Case>{{1, 1}, {2, 2}, {4, 4}, {6, 6}, {7, 7}, {11, 11}};
    std::vector<SimDeviceId> in = Inputs({"Keys"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SimSetOpenError(in[0], c.code);
        EXPECT_EQ(0, OpenMidiInput(0));
        EXPECT_EQ(Prefix + L"Keys:" + ErrorText(c.shown), Status());
        EXPECT_EQ(nullptr, MidiInHandle);
        EXPECT_EQ(nullptr, WinRtInPort);
    }
}

TEST_F(WinmmPortsTest, AFailedStartLeavesTheInputOpenUntilTheNextOpening)
{
    Inputs({"Keys"});
    SimFailCall(SimMidiInStart, 6, 1);
    EXPECT_EQ(0, OpenMidiInput(0));
    EXPECT_EQ(Prefix + L"Keys:" + ErrorText(6), Status());
    EXPECT_NE(nullptr, MidiInHandle);
    EXPECT_EQ(1, OpenMidiInput(0));
    EXPECT_EQ((std::vector<std::string>{"midiInOpen(0)=0", "midiInStart(0)=6", "midiInReset(0)=0", "midiInClose(0)=0",
                                        "midiInOpen(0)=0", "midiInStart(0)=0"}),
              Calls());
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

TEST_P(PortsTest, IndexesBeyondTheListShowTheBadDeviceText)
{
    Inputs({"Keys", "Pedal"});
    EXPECT_EQ(0, OpenMidiInput(2));
    EXPECT_EQ(Prefix + ErrorText(MMSYSERR_BADDEVICEID), Status());
    EXPECT_EQ(0, OpenMidiInput(-1));
    EXPECT_EQ(Prefix + ErrorText(MMSYSERR_BADDEVICEID), Status());
    EXPECT_EQ(std::vector<std::string>{}, Calls());
}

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

TEST_F(LibraryPortsTest, AMissingWatcherShowsTheGeneralError)
{
    Inputs({"Keys"});
    SimFailCall(SimWinRtGetPortWatcherIn, 1);
    EXPECT_EQ(0, OpenMidiInput(0));
    EXPECT_EQ(Prefix + ErrorText(MMSYSERR_ERROR), Status());
    SimFailCall(SimWinRtGetPortWatcherIn, 0);

    // Without the name export the name comes from winmm, while the library
    // still opens; a watcher missing at the open shows the general error.
    SimSetInputs(SimWinmm, {"winmm name"});
    winrt_watcher_get_port_name = nullptr;
    SimFailCall(SimWinRtGetPortWatcherIn, 1);
    EXPECT_EQ(0, OpenMidiInput(0));
    EXPECT_EQ(Prefix + L"winmm name:" + ErrorText(MMSYSERR_ERROR), Status());
    EXPECT_EQ(std::vector<std::string>{}, Calls());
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

TEST_F(WinmmPortsTest, WinmmThruJoinsWhicheverSideOpensSecond)
{
    std::vector<SimDeviceId> in = Inputs({"Keys"});
    std::vector<SimDeviceId> out = Outputs({"Synth", "Sampler"});
    ASSERT_EQ(1, OpenMidiInput(0));
    ASSERT_EQ(1, OpenMidiOutput(0, 1));
    EXPECT_EQ(
        (std::vector<std::string>{"midiInOpen(0)=0", "midiInStart(0)=0", "midiOutOpen(1)=0", "midiConnect(0,1)=0"}),
        Calls());
    ASSERT_TRUE(SimSendMidi(in[0], {0x90, 60, 100}));
    ASSERT_TRUE(SimWaitDelivered());
    EXPECT_EQ((SimBytes{0x90, 60, 100}), SimOutputBytes(out[1]));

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
    ASSERT_TRUE(SimSendMidi(in[0], {0xB0, 7, 99}));
    ASSERT_TRUE(SimWaitDelivered());
    EXPECT_EQ((SimBytes{0xB0, 7, 99}), SimOutputBytes(out[0]));
    for (const SimRecord& record : SimLog()) {
        if (record.kind == SimRecMidiInClose || record.kind == SimRecMidiOutClose) {
            EXPECT_EQ(0u, record.arg) << "closed while still connected: " << SimRecordText(record);
        }
    }
}

TEST_P(PortsTest, OutputFailures)
{
    Inputs({"Keys"});
    std::vector<SimDeviceId> out = Outputs({"Synth"});
    ASSERT_EQ(1, OpenMidiInput(0));
    SimSetOpenError(out[0], 4);
    EXPECT_EQ(0, OpenMidiOutput(0, 0));
    EXPECT_EQ(nullptr, MidiOutHandle);
    EXPECT_EQ(nullptr, WinRtOutPort.load());
    SimSetOpenError(out[0], 0);
    EXPECT_EQ(0, OpenMidiOutput(0, 1)) << "beyond the list";
    EXPECT_EQ(Prefix + L"Keys:OK", Status()) << "the output never touches the status";
    if (!Library()) {
        SimFailCall(SimMidiConnect, MIDIERR_NOTREADY);
        EXPECT_EQ(0, OpenMidiOutput(0, 0));
        EXPECT_NE(nullptr, MidiOutHandle) << "a failed connection leaves the output open";
        EXPECT_EQ(1, OpenMidiInput(0)) << "a failed connection does not fail the input";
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

TEST_P(PortsTest, ADeviceThatFailsEveryCall)
{
    std::vector<SimDeviceId> in = Inputs({"Broken", "Good"});
    SimFailDevice(in[0], MMSYSERR_NODRIVER);
    EXPECT_EQ(0, OpenMidiInput(0));
    if (Library()) {
        EXPECT_EQ(Prefix + L":" + ErrorText(MMSYSERR_INVALPARAM), Status()) << "no name, open result 6";
    } else {
        EXPECT_EQ(Prefix + ErrorText(MMSYSERR_NODRIVER), Status());
    }
    EXPECT_EQ(1, OpenMidiInput(1));
    EXPECT_EQ(Prefix + L"Good:OK", Status());
}

// Every winmm call failing in turn: the operations report it and never
// leave the tooltip broken.
TEST_F(WinmmPortsTest, EveryWinmmCallFailingInTurn)
{
    struct Case {
        SimCall call;
        int32_t input;  // OpenMidiInput's result
        std::wstring status;
    };
    const std::wstring keys = Prefix + L"Keys:";
    const std::wstring busy = keys + ErrorText(MMSYSERR_ALLOCATED);
    const Case cases[] = {
        {SimMidiInGetNumDevs, 0, Prefix + NoDeviceText()},
        {SimMidiInGetDevCapsW, 0, Prefix + ErrorText(8)},
        {SimMidiInOpen, 0, keys + ErrorText(8)},
        {SimMidiInStart, 0, keys + ErrorText(8)},
        {SimMidiConnect, 1, keys + L"OK"},
        {SimMidiDisconnect, 1, keys + L"OK"},
        {SimMidiInReset, 1, keys + L"OK"},
        // A close that fails leaves the device held: the next opening finds it in use.
        {SimMidiInClose, 0, busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SimCallName(c.call));
        ASSERT_TRUE(SimStartSession());
        ClosePorts();
        Inputs({"Keys"});
        Outputs({"Synth"});
        ASSERT_EQ(1, OpenMidiInput(0));
        ASSERT_EQ(1, OpenMidiOutput(0, 0));
        SimFailCall(c.call, 8);
        EXPECT_EQ(c.input, OpenMidiInput(0));
        EXPECT_EQ(c.status, Status());
        EXPECT_EQ(c.call == SimMidiConnect ? 0 : 1, OpenMidiOutput(0, 0));
        SimClearFailures();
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

// Start-up with a midiConnect that fails: no output is held while none is
// committed, so the dialog's "(なし)" and Exit's empty line tell the truth.
TEST_F(WinmmPortsTest, StartUpHoldsNoOutputItCannotConnect)
{
    Inputs({"Keys"});
    std::vector<SimDeviceId> out = Outputs({"Synth"});
    SetCommittedDevices(0, 0);
    SimFailCall(SimMidiConnect, 8);
    EXPECT_EQ(1, OpenCommittedDevices());
    EXPECT_EQ(-1, OutDeviceIndex);
    EXPECT_EQ(nullptr, MidiOutHandle);
    EXPECT_EQ(0, SimOpenCount(out[0])) << SimLogText();
    EXPECT_EQ(-1, OpenOutputDevice());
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
