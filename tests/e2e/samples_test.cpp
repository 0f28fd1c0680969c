// The ready settings files of the release zip (samples/, which the build
// makes beside the test executables as tools/package.sh makes them), each
// copied as Virel.dat beside the real Virel.exe as a user copies it: on the
// first MIDI IN device its pedals give their keys, pressed and released;
// the second device, the notes that the factory mapping would turn into
// digits and letters, and the other controllers give nothing; and nothing
// goes through to a MIDI OUT device. On both back ends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/bench/input_hook.h"
#include "tests/bench/sim_control.h"
#include "tests/e2e/virel_run.h"

namespace {

struct PedalKey {
    uint8_t controller;
    uint32_t vk;
};

struct Sample {
    const wchar_t* file;
    std::vector<PedalKey> pedals;
};

// What the guide promises of each file.
const Sample Samples[] = {
    {L"page-turner.dat", {{64, VK_NEXT}, {67, VK_PRIOR}}},
    {L"pedal-shift.dat", {{64, VK_SHIFT}}},
};

struct SampleCase {
    size_t sample;
    bool library;
};

std::string CaseText(const SampleCase& c)
{
    return std::string(c.sample == 0 ? "PageTurner" : "PedalShift") + (c.library ? "Library" : "Winmm");
}

std::string CaseName(const testing::TestParamInfo<SampleCase>& info)
{
    return CaseText(info.param);
}

// Failure messages name the case, not its bytes.
void PrintTo(const SampleCase& c, std::ostream* out)
{
    *out << CaseText(c);
}

}  // namespace

class SampleSettingsTest : public RunFolderTest, public testing::WithParamInterface<SampleCase> {};

TEST_P(SampleSettingsTest, ThePedalGivesItsKeyAndNothingElseDoesAnything)
{
    const Sample& sample = Samples[GetParam().sample];
    bool library = GetParam().library;
    // The library back end still counts its inputs through winmm.
    std::vector<SimDeviceId> winmmIn = SimSetInputs(SimWinmm, {"Pedal Box", "Keys"});
    std::vector<SimDeviceId> winmmOut = SimSetOutputs(SimWinmm, {"Synth"});
    std::vector<SimDeviceId> in = library ? SimSetInputs(SimLibrary, {"Port Pedal Box", "Port Keys"}) : winmmIn;
    std::vector<SimDeviceId> libraryOut =
        library ? SimSetOutputs(SimLibrary, {"Port Synth"}) : std::vector<SimDeviceId>{};
    Prepare(library);
    std::string settings;
    ASSERT_TRUE(ReadFileBytes(ThisExeFolder() + L"\\samples\\" + sample.file, &settings))
        << "the build makes testbin\\samples (tools/samples.sh)";
    ASSERT_TRUE(WriteFileBytes(JoinPath(folder, L"Virel.dat"), settings));
    ASSERT_TRUE(LaunchVirel(JoinPath(folder, L"Virel.exe"), folder, &run));
    // Closed before any key is synthesised, so that no key reaches the dialog.
    ASSERT_TRUE(CloseSettingsDialog(run));
    ASSERT_EQ(nullptr, FindTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption))) << "unexpected message box";

    for (const PedalKey& pedal : sample.pedals) {
        // Down and up on channel 1, then on channel 16.
        for (uint8_t status : {uint8_t(0xB0), uint8_t(0xBF)}) {
            std::vector<RecordedInput> events =
                InputFromMidi(in[0], {{status, pedal.controller, 127}, {status, pedal.controller, 0}}, 2);
            ASSERT_EQ(2u, events.size()) << "controller " << int(pedal.controller) << "\n"
                                         << DescribeRecordedInputs(events);
            for (size_t i = 0; i < 2; i++) {
                // The hook may name the generic Shift as the left-hand key.
                EXPECT_TRUE(events[i].vkCode == pedal.vk || (pedal.vk == VK_SHIFT && events[i].vkCode == VK_LSHIFT))
                    << "controller " << int(pedal.controller) << ": " << DescribeRecordedInput(events[i]);
                EXPECT_EQ(i == 1, events[i].up) << DescribeRecordedInput(events[i]);
            }
        }
        // The second device is not open: its pedal does nothing.
        std::vector<RecordedInput> second =
            InputFromMidi(in[1], {{0xB0, pedal.controller, 127}, {0xB0, pedal.controller, 0}}, 0);
        EXPECT_TRUE(second.empty()) << DescribeRecordedInputs(second);
    }

    // Every note, on and off (the factory mapping's 48..83 among them), and
    // every controller that is not one of the sample's pedals.
    std::vector<SimBytes> others;
    for (uint8_t note = 0; note < 128; note++) {
        others.push_back({0x90, note, 100});
        others.push_back({0x80, note, 0});
    }
    for (uint8_t controller = 0; controller < 128; controller++) {
        bool pedal = false;
        for (const PedalKey& known : sample.pedals)
            pedal = pedal || known.controller == controller;
        if (!pedal) {
            others.push_back({0xB0, controller, 127});
            others.push_back({0xB0, controller, 0});
        }
    }
    std::vector<RecordedInput> nothing = InputFromMidi(in[0], others, 0);
    EXPECT_TRUE(nothing.empty()) << DescribeRecordedInputs(nothing);

    // No MIDI OUT device: not a byte of all that went through.
    EXPECT_TRUE(SimOutputBytes(winmmOut[0]).empty()) << SimLogText();
    if (library) {
        EXPECT_TRUE(SimOutputBytes(libraryOut[0]).empty()) << SimLogText();
    }
}

INSTANTIATE_TEST_SUITE_P(EachSampleOnBothBackEnds, SampleSettingsTest,
                         testing::Values(SampleCase{0, false}, SampleCase{0, true}, SampleCase{1, false},
                                         SampleCase{1, true}),
                         CaseName);
