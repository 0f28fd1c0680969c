// The ports and the device choice of Virel.exe against what a user can meet:
// a device change while a device is being tried in the settings dialog (or
// by the message probe), a WinRTMidi.dll that lacks an export it needs, a
// driver or library that reports billions of devices, and winmm messages
// whose data bytes are no MIDI data.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/device_choice_fixture.h"

namespace {

// Inputs A and B, output X, on both back ends (the library's inputs are
// counted through winmm); A committed, no output.
struct TrialDevices {
    SimDeviceId a, b, x;
};

TrialDevices SetTrialDevices(bool library)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"A", "B"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"X"});
    if (library) {
        in = SimSetInputs(SimLibrary, {"A", "B"});
        out = SimSetOutputs(SimLibrary, {"X"});
    }
    return {in[0], in[1], out[0]};
}

class TrialTest : public DeviceChoiceTest, public testing::WithParamInterface<bool> {
protected:
    // Starts with A committed and no output, and tries B in the IN combo.
    void StartTryingB()
    {
        devices = SetTrialDevices(GetParam());
        Prepare(GetParam());
        WriteSettings("A\n\n188\n0\n67");
        dialog = Launch();
        ASSERT_NE(nullptr, dialog);
        combos = Combos(dialog);
        ASSERT_EQ(3u, combos.size());
        Choose(dialog, combos[0], 1);
        ASSERT_EQ(1, SimOpenCount(devices.b)) << SimLogText();
    }
    TrialDevices devices = {};
    HWND dialog = nullptr;
    std::vector<HWND> combos;
};

// Devices chosen in the combo boxes are only tried until OK. A device
// change with nothing plugged in leaves the tried ports where they are (the
// combo boxes still show them) and commits neither; Cancel goes back to A
// without thru, and Exit saves A and no output.
TEST_P(TrialTest, ADeviceChangeCommitsNoDeviceThatIsOnlyTried)
{
    StartTryingB();
    ASSERT_FALSE(HasFatalFailure());
    Choose(dialog, combos[1], 1);
    ASSERT_EQ(1, SimOpenCount(devices.x)) << SimLogText();

    DeviceChange();
    EXPECT_EQ(1, ComboSelection(combos[0])) << "the IN combo no longer shows the device being tried";
    EXPECT_EQ(1, ComboSelection(combos[1])) << "the OUT combo no longer shows the device being tried";
    EXPECT_EQ(1, SimOpenCount(devices.b)) << SimLogText();
    EXPECT_EQ(1, SimOpenCount(devices.x)) << SimLogText();

    Press(dialog, IDC_CANCEL_BUTTON);
    EXPECT_EQ(0, SimOpenCount(devices.b)) << SimLogText();
    EXPECT_EQ(0, SimOpenCount(devices.x)) << "thru stayed on after Cancel\n" << SimLogText();
    ExpectNote60PressAndRelease(devices.a);
    EXPECT_TRUE(SimOutputBytes(devices.x).empty());

    std::string bytes;
    ExitAndReadSettings(&bytes);
    EXPECT_EQ("A", Line(bytes, 0)) << bytes;
    EXPECT_EQ("", Line(bytes, 1)) << bytes;
}

// The message probe opens the device the IN combo shows, B here, which is
// not committed either: a device change during the probe keeps it so.
TEST_P(TrialTest, ADeviceChangeDuringTheMessageProbeCommitsNothing)
{
    StartTryingB();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PostButtonCommand(dialog, IDC_PROBE_MESSAGE));
    // The popup is modal to the settings dialog, which is disabled meanwhile.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowEnabled(dialog); }, StepTimeoutMs));
    DeviceChange();
    ASSERT_TRUE(SimSendMidi(devices.b, {0xB0, 7, 127}));
    ASSERT_TRUE(SimWaitDelivered(StepTimeoutMs));
    // Enabled again once the popups are over: a second one ("not found")
    // would take the dialog's thread, which then answers no message.
    ASSERT_TRUE(
        PumpUntil([&] { return IsWindowEnabled(dialog) && WindowAnswers(dialog, 3000) && IsWindowEnabled(dialog); },
                  StepTimeoutMs));

    Press(dialog, IDC_CANCEL_BUTTON);
    EXPECT_EQ(0, SimOpenCount(devices.b)) << SimLogText();
    ExpectNote60PressAndRelease(devices.a);
    std::string bytes;
    ExitAndReadSettings(&bytes);
    EXPECT_EQ("A", Line(bytes, 0)) << bytes;
}

// The first device on trial while another is committed: picking an output
// (which on the library back end reopens the input) keeps the device on
// trial, and so does a device change, whose refill shows it.
TEST_P(TrialTest, TheFirstDeviceOnTrialStaysThroughAnOutputAndADeviceChange)
{
    devices = SetTrialDevices(GetParam());
    Prepare(GetParam());
    WriteSettings("B\n\n188\n0\n67");
    dialog = Launch();
    ASSERT_NE(nullptr, dialog);
    combos = Combos(dialog);
    ASSERT_EQ(3u, combos.size());
    Choose(dialog, combos[0], 0);
    Choose(dialog, combos[1], 1);
    EXPECT_EQ(1, SimOpenCount(devices.a)) << "the output did not keep A\n" << SimLogText();
    EXPECT_EQ(0, SimOpenCount(devices.b)) << SimLogText();
    DeviceChange();
    EXPECT_EQ(0, ComboSelection(combos[0])) << "the IN combo no longer shows A, on trial";
    EXPECT_EQ(1, SimOpenCount(devices.a)) << SimLogText();

    Press(dialog, IDC_CANCEL_BUTTON);
    EXPECT_EQ(1, SimOpenCount(devices.b)) << SimLogText();
    ExpectNote60PressAndRelease(devices.b);
    std::string bytes;
    ExitAndReadSettings(&bytes);
    EXPECT_EQ("B", Line(bytes, 0)) << bytes;
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, TrialTest, testing::Values(false, true), BackEndName);

// A WinRTMidi.dll without one of the exports the ports need, or one that
// lists ports and opens none. Whichever it is, every message gives exactly
// one key event and one thru, no port is left open that cannot be freed,
// and "(なし)" stops thru.
class MissingExportTest : public DeviceChoiceTest, public testing::WithParamInterface<const wchar_t*> {};

// The one input port open across both back ends, 0 when not exactly one.
SimDeviceId TheOpenPort(const std::vector<SimDeviceId>& devices)
{
    SimDeviceId open = 0;
    int total = 0;
    for (SimDeviceId device : devices) {
        int count = SimOpenCount(device);
        total += count;
        if (count > 0)
            open = device;
    }
    return total == 1 ? open : 0;
}

TEST_P(MissingExportTest, EveryMessageGivesOneEventAndOneThru)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Synth"});
    std::vector<SimDeviceId> libraryIn = SimSetInputs(SimLibrary, {"Keys"});
    std::vector<SimDeviceId> libraryOut = SimSetOutputs(SimLibrary, {"Synth"});
    std::vector<SimDeviceId> inputs = {in[0], libraryIn[0]};
    std::vector<SimDeviceId> outputs = {out[0], libraryOut[0]};
    Prepare(true, GetParam());
    WriteSettings("Keys\nSynth\n188\n0\n67");
    HWND dialog = Launch();
    ASSERT_NE(nullptr, dialog);
    // OK reopens both ports; so does every device change (a library port
    // always, a winmm one when it moved); then OK once more.
    Press(dialog, IDC_OK_BUTTON);
    DeviceChange();
    dialog = OpenSettings();
    ASSERT_NE(nullptr, dialog);
    Press(dialog, IDC_OK_BUTTON);

    SimDeviceId input = TheOpenPort(inputs);
    ASSERT_NE(0u, input) << "not exactly one input port open\n" << SimLogText();
    SimDeviceId output = TheOpenPort(outputs);
    ASSERT_NE(0u, output) << "not exactly one output port open\n" << SimLogText();
    ExpectNote60PressAndRelease(input);
    EXPECT_EQ((SimBytes{0x90, 60, 100, 0x80, 60, 0}), SimOutputBytes(output));

    // "(なし)" and OK: thru stops, the keys stay.
    dialog = OpenSettings();
    ASSERT_NE(nullptr, dialog);
    Choose(dialog, Combos(dialog)[1], 0);
    Press(dialog, IDC_OK_BUTTON);
    SimBytes before = SimOutputBytes(output);
    ExpectNote60PressAndRelease(TheOpenPort(inputs));
    EXPECT_EQ(before, SimOutputBytes(output)) << "thru goes on after (なし)";

    std::string bytes;
    ExitAndReadSettings(&bytes);
    EXPECT_EQ("", Line(bytes, 1)) << bytes;
    for (SimDeviceId device : inputs)
        EXPECT_EQ(0, SimOpenCount(device)) << "a port outlived the program\n" << SimLogText();
    for (SimDeviceId device : outputs)
        EXPECT_EQ(0, SimOpenCount(device)) << "a port outlived the program\n" << SimLogText();
}

INSTANTIATE_TEST_SUITE_P(OneExportMissing, MissingExportTest,
                         testing::Values(L"winrt_free_midi_in_port", L"winrt_free_midi_out_port",
                                         L"winrt_get_portwatcher", L"winrt_open_midi_in_port",
                                         L"winrt_midi_out_port_send",
                                         L"winrt_open_midi_in_port+winrt_open_midi_out_port"),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                             std::string name;
                             for (const wchar_t* c = info.param; *c != 0; c++)
                                 name += *c == L'+' ? std::string("_and_") : std::string(1, static_cast<char>(*c));
                             return "Without_" + name;
                         });

class HugeCountTest : public DeviceChoiceTest, public testing::WithParamInterface<bool> {};

LRESULT ComboCount(HWND combo)
{
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_NORMAL, StepTimeoutMs, &count))
        return -1;
    return static_cast<LRESULT>(count);
}

// A driver or library that reports two billion devices: start-up, the
// settings file's search for a device that is not there and the combo boxes
// take the first 256, and the dialog comes as usual.
TEST_P(HugeCountTest, StartUpTakesABoundedNumberOfDevices)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    SimSetOutputs(SimWinmm, {"Synth"});
    if (GetParam()) {
        in = SimSetInputs(SimLibrary, {"Keys"});
        SimSetOutputs(SimLibrary, {"Synth"});
    }
    SimSetQuirks(SimQuirkHugeDeviceCounts);
    Prepare(GetParam());
    WriteSettings("Gone\nGone too\n188\n0\n67");
    HWND dialog = Launch(StartTimeoutMs);
    ASSERT_NE(nullptr, dialog) << "no settings dialog";
    std::vector<HWND> combos = Combos(dialog);
    ASSERT_EQ(3u, combos.size());
    EXPECT_EQ(256, ComboCount(combos[0]));
    EXPECT_EQ(257, ComboCount(combos[1]));
    EXPECT_EQ(0, ComboSelection(combos[0]));
    ExpectNote60PressAndRelease(in[0]);
    Press(dialog, IDC_CANCEL_BUTTON);
    // The chosen devices are missing, not replaced: Exit keeps their names.
    std::string bytes;
    ExitAndReadSettings(&bytes);
    EXPECT_EQ("Gone", Line(bytes, 0)) << bytes;
    EXPECT_EQ("Gone too", Line(bytes, 1)) << bytes;
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, HugeCountTest, testing::Values(false, true), BackEndName);

// winmm delivers what the driver gives. A data byte of 0x80 or more is no
// MIDI data: such a message goes through thru but drives no key, where it
// would otherwise land on another entry (CC 0xC0 on note 64's 'G') or past
// the table.
TEST_F(DeviceChoiceTest, WinmmMessagesWithADataByteFrom0x80AreNotDecoded)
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
