// Failures on both back ends: opens that fail and the status that tells
// why, starts, connections and outputs that fail, a device that fails every
// call and every winmm call failing in turn.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "midi/device_choice.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/bench/sim_control.h"
#include "tests/midi/midi_ports_fixture.h"

namespace {

// An input's open that fails, and what the status shows for it: the
// device's name, when one is known, and the system's own text.
struct OpenFailure {
    std::string name;
    std::vector<SimBackend> backEnds;  // a case on each
    std::vector<std::string> inputs;   // listed by the back end in use
    std::vector<std::string> others;   // listed by the other back end
    int32_t index = 0;                 // the input opened
    int32_t openError = 0;             // what the device's opens return, 0 success
    bool noWatcher = false;            // winrt_get_portwatcher gives none
    bool noNameExport = false;         // the library lacks winrt_watcher_get_port_name
    const char* shownName = nullptr;   // the name the status shows, none when null
    MMRESULT shownError = 0;           // whose text it shows; NotConnected: the system's
};

// The system's text for a device that is not connected, in place of winmm's.
const MMRESULT NotConnected = ~0u;

// clang-format off
const OpenFailure OpenFailures[] = {
    // The other back end's devices do not count.
    {.name = "NoInputDevice", .backEnds = {SimWinmm, SimLibrary}, .inputs = {},
     .others = {"listed by the other back end only"}, .shownError = NotConnected},
    {.name = "IndexPastTheList", .backEnds = {SimWinmm, SimLibrary}, .inputs = {"Keys", "Pedal"},
     .others = {"Keys", "Pedal"}, .index = 2, .shownError = MMSYSERR_BADDEVICEID},
    {.name = "IndexMinus1", .backEnds = {SimWinmm, SimLibrary}, .inputs = {"Keys", "Pedal"},
     .others = {"Keys", "Pedal"}, .index = -1, .shownError = MMSYSERR_BADDEVICEID},
    // A missing watcher shows the general error; without the name export the
    // name comes from winmm, while the library still opens.
    {.name = "NoWatcher", .backEnds = {SimLibrary}, .inputs = {"Keys"}, .others = {"Keys"}, .noWatcher = true,
     .shownError = MMSYSERR_ERROR},
    {.name = "NoWatcherNorNameExport", .backEnds = {SimLibrary}, .inputs = {"Keys"}, .others = {"winmm name"},
     .noWatcher = true, .noNameExport = true, .shownName = "winmm name", .shownError = MMSYSERR_ERROR},
};

// Opens of input "Keys" that return `code`, shown as winmm's text for `shown`:
// winmm's results are its own; of the library's, three known ones have a
// winmm text and all others the general error's.
const struct {
    SimBackend backend;
    int32_t code;
    MMRESULT shown;
} OpenResults[] = {
    {SimWinmm, 1, 1}, {SimWinmm, 2, 2}, {SimWinmm, 4, 4}, {SimWinmm, 6, 6}, {SimWinmm, 7, 7}, {SimWinmm, 11, 11},
    {SimLibrary, 4, 2}, {SimLibrary, 6, 11}, {SimLibrary, 7, 7},
    {SimLibrary, 1, 1}, {SimLibrary, 2, 1}, {SimLibrary, 11, 1}, {SimLibrary, 99, 1},
};
// clang-format on

// One failure on one back end.
struct OpenFailureCase {
    SimBackend backend;
    OpenFailure failure;
};

void PrintTo(const OpenFailureCase& c, std::ostream* out)
{
    *out << (c.backend == SimWinmm ? "winmm " : "library ") << c.failure.name;
}

std::vector<OpenFailureCase> OpenFailureCases()
{
    std::vector<OpenFailureCase> cases;
    for (const OpenFailure& failure : OpenFailures)
        for (SimBackend backend : failure.backEnds)
            cases.push_back({backend, failure});
    for (const auto& result : OpenResults) {
        OpenFailure failure = {.name = "Open" + std::to_string(result.code),
                               .backEnds = {result.backend},
                               .inputs = {"Keys"},
                               .others = {"Keys"},
                               .openError = result.code,
                               .shownName = "Keys",
                               .shownError = result.shown};
        cases.push_back({result.backend, failure});
    }
    return cases;
}

class OpenFailureTest : public PortsFixture, public ::testing::WithParamInterface<OpenFailureCase> {
protected:
    OpenFailureTest() : PortsFixture(GetParam().backend) {}
};

INSTANTIATE_TEST_SUITE_P(EachFailure, OpenFailureTest, ::testing::ValuesIn(OpenFailureCases()),
                         [](const ::testing::TestParamInfo<OpenFailureCase>& info) {
                             return std::string(info.param.backend == SimWinmm ? "Winmm_" : "Library_") +
                                    info.param.failure.name;
                         });

// The status shows the failure; no port is held and nothing is opened but
// the one open that failed.
TEST_P(OpenFailureTest, TheStatusShowsTheNameAndTheSystemsText)
{
    const OpenFailure& c = GetParam().failure;
    std::vector<SimDeviceId> in = SimSetInputs(backend, c.inputs);
    SimSetInputs(Library() ? SimWinmm : SimLibrary, c.others);
    if (c.openError != 0)
        SimSetOpenError(in.at(static_cast<size_t>(c.index)), c.openError);
    if (c.noWatcher)
        SimFailCall(SimWinRtGetPortWatcherIn, 1);
    if (c.noNameExport)
        winrt_watcher_get_port_name = nullptr;
    std::wstring text = c.shownError == NotConnected ? NoDeviceText() : ErrorText(c.shownError);
    ASSERT_FALSE(text.empty());
    std::wstring name =
        c.shownName != nullptr ? std::wstring(c.shownName, c.shownName + strlen(c.shownName)) + L":" : L"";

    EXPECT_EQ(0, OpenMidiInput(c.index));
    EXPECT_EQ(Prefix + name + text, Status());
    EXPECT_EQ(nullptr, MidiInHandle);
    EXPECT_EQ(nullptr, WinRtInPort);
    std::vector<std::string> opens;
    if (c.openError != 0)
        opens.push_back((Library() ? "winrt_open_midi_in_port(" : "midiInOpen(") + std::to_string(c.index) +
                        ")=" + std::to_string(c.openError));
    EXPECT_EQ(opens, Calls());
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

}  // namespace
