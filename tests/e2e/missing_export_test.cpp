// Virel.exe beside a WinRTMidi.dll that lacks exports its ports need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/device_choice_fixture.h"

namespace {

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

}  // namespace
