// Paths on which a user's device was once lost: the close box after a pick,
// two units of one model, a device first held after start-up, a tried
// device that goes away, and winmm names longer than 31 bytes. On each,
// Virel.exe keeps or takes back the device the user chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/device_choice_fixture.h"

namespace {

class DevicePathTest : public ChosenDeviceTest {};

// Pedal and Sampler are chosen. The user tries Other and Synth, picks Pedal
// and Sampler again and closes the dialog with the close box: they are the
// chosen devices again, and come back after an unplug. A device left in use
// by the close box stays in use through an unrelated device change, and
// Exit still keeps the chosen ones.
TEST_P(DevicePathTest, TheCloseBoxAfterAPickLeavesTheChosenDevicesToComeBack)
{
    Started started = StartWith({"Other", "Pedal"}, {"Synth", "Sampler"}, "Pedal\nSampler\n188\n0\n67");
    ASSERT_NE(nullptr, started.dialog);
    std::vector<SimDeviceId> in = started.in;
    std::vector<SimDeviceId> out = started.out;
    HWND dialog = started.dialog;
    std::vector<HWND> combos = Combos(dialog);
    Choose(dialog, combos[0], 0);
    Choose(dialog, combos[1], 1);
    Choose(dialog, combos[0], 1);
    Choose(dialog, combos[1], 2);
    ASSERT_TRUE(CloseSettingsDialog(run)) << "the close box";

    Unplug(SimIn, 1);
    Unplug(SimOut, 1);
    DeviceChangeWithBox(Library());
    SimDeviceId pedal = Plug(SimIn, "Pedal", 1);
    SimDeviceId sampler = Plug(SimOut, "Sampler", 1);
    DeviceChange();
    EXPECT_EQ(1, SimOpenCount(pedal)) << "Pedal was not taken back\n" << SimLogText();
    EXPECT_EQ(1, SimOpenCount(sampler)) << "Sampler was not taken back\n" << SimLogText();
    ExpectKeysAndThru(pedal, sampler);

    // Other tried and left in use by the close box; a new device is plugged in.
    dialog = OpenSettings();
    ASSERT_NE(nullptr, dialog);
    Choose(dialog, Combos(dialog)[0], 0);
    ASSERT_TRUE(CloseSettingsDialog(run)) << "the close box";
    Plug(SimIn, "New", 2);
    DeviceChange();
    EXPECT_EQ(1, SimOpenCount(in[0])) << "Other, left in use, was replaced\n" << SimLogText();
    ExpectSaved("Pedal", "Sampler");
}

// Two inputs bear the name "USB MIDI"; the user confirms the second with
// OK. Unplugged, the first stands in; plugged in again, the second is taken
// back, never the first for it.
TEST_P(DevicePathTest, TheChosenUnitOfTwoOfOneModelComesBack)
{
    Started started = StartWith({"USB MIDI", "USB MIDI"}, {"Synth"}, "USB MIDI\n\n188\n0\n67");
    ASSERT_NE(nullptr, started.dialog);
    std::vector<SimDeviceId> in = started.in;
    std::vector<SimDeviceId> out = started.out;
    HWND dialog = started.dialog;
    ASSERT_EQ(1, SimOpenCount(in[0])) << SimLogText();
    Choose(dialog, Combos(dialog)[0], 1);
    Press(dialog, IDC_OK_BUTTON);
    ASSERT_EQ(1, SimOpenCount(in[1])) << SimLogText();

    Unplug(SimIn, 1);
    DeviceChangeWithBox(Library());
    ASSERT_EQ(1, SimOpenCount(in[0])) << "no stand-in\n" << SimLogText();
    SimDeviceId second = Plug(SimIn, "USB MIDI", 1);
    DeviceChange();
    EXPECT_EQ(1, SimOpenCount(second)) << "the second unit was not taken back\n" << SimLogText();
    EXPECT_EQ(0, SimOpenCount(in[0])) << SimLogText();
    ExpectNote60PressAndRelease(second);
}

// No settings file and no input at start-up. The pedal is plugged in and
// opened, and OK is pressed with the combo boxes left alone. A keyboard
// plugged in ahead of it, the pedal unplugged and plugged in again: the
// pedal comes back, and Exit writes its name.
TEST_P(DevicePathTest, ADeviceFirstHeldAfterStartUpIsTheChosenOne)
{
    SetInputs({});
    SetOutputs({});
    Prepare(Library());
    HWND dialog = LaunchPastErrorBox(true);
    ASSERT_NE(nullptr, dialog);
    SimDeviceId pedal = Plug(SimIn, "Pedal", 0);
    DeviceChange();
    ASSERT_EQ(1, SimOpenCount(pedal)) << SimLogText();
    Press(dialog, IDC_OK_BUTTON);

    SimDeviceId keyboard = Plug(SimIn, "Keyboard", 0);
    DeviceChange();
    ASSERT_EQ(1, SimOpenCount(pedal)) << SimLogText();
    Unplug(SimIn, 1);
    DeviceChangeWithBox(Library());
    ASSERT_EQ(1, SimOpenCount(keyboard)) << "no stand-in\n" << SimLogText();
    pedal = Plug(SimIn, "Pedal", 1);
    DeviceChange();
    EXPECT_EQ(1, SimOpenCount(pedal)) << "the pedal was not taken back\n" << SimLogText();
    EXPECT_EQ(0, SimOpenCount(keyboard)) << SimLogText();
    ExpectNote60PressAndRelease(pedal);
    std::string bytes;
    ExitAndReadSettings(&bytes);
    EXPECT_EQ("Pedal", Line(bytes, 0)) << bytes;
}

// Pedal is chosen, Trial is tried and unplugged while the dialog is open:
// Pedal takes its place, not the first device, and OK keeps Pedal.
TEST_P(DevicePathTest, ATriedDeviceThatGoesAwayGivesWayToTheChosenOne)
{
    Started started = StartWith({"Other", "Pedal", "Trial"}, {"Synth"}, "Pedal\nSynth\n188\n0\n67");
    ASSERT_NE(nullptr, started.dialog);
    std::vector<SimDeviceId> in = started.in;
    std::vector<SimDeviceId> out = started.out;
    HWND dialog = started.dialog;
    Choose(dialog, Combos(dialog)[0], 2);
    ASSERT_EQ(1, SimOpenCount(in[2])) << SimLogText();
    Unplug(SimIn, 2);
    DeviceChangeWithBox(false);
    EXPECT_EQ(1, SimOpenCount(in[1])) << "Pedal did not take the tried device's place\n" << SimLogText();
    EXPECT_EQ(0, SimOpenCount(in[0])) << SimLogText();
    EXPECT_EQ(1, ComboSelection(Combos(dialog)[0]));
    Press(dialog, IDC_OK_BUTTON);
    ExpectNote60PressAndRelease(in[1]);
    ExpectSaved("Pedal", "Synth");
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, DevicePathTest, testing::Values(false, true), BackEndName);

// "デジタルピアノ USB MIDI インターフェイス 1" and "... 2" in code page 932:
// 42 bytes each, the same 30 in winmm's 8-bit caps.
const std::string LongName1 = "\x83\x66\x83\x57\x83\x5e\x83\x8b\x83\x73\x83\x41\x83\x6d USB MIDI "
                              "\x83\x43\x83\x93\x83\x5e\x81\x5b\x83\x74\x83\x46\x83\x43\x83\x58 1";
const std::string LongName2 = LongName1.substr(0, LongName1.size() - 1) + "2";

class LongNameTest : public DeviceChoiceTest {};

// The user picks "... 2": it is written by its full name and opened again at
// the next start. A file of an older Virel, which holds the cut name, still
// finds a device: the first of the name, as before.
TEST_F(LongNameTest, AWinmmNameLongerThan31BytesNamesItsOwnDevice)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {LongName1, LongName2});
    SimSetOutputs(SimWinmm, {});
    Prepare(false);
    WriteSettings(LongName1.substr(0, 30) + "\n\n188\n0\n67");
    HWND dialog = Launch();
    ASSERT_NE(nullptr, dialog);
    ASSERT_EQ(1, SimOpenCount(in[0])) << "the older file's cut name\n" << SimLogText();
    Choose(dialog, Combos(dialog)[0], 1);
    Press(dialog, IDC_OK_BUTTON);
    std::string bytes;
    ExitAndReadSettings(&bytes);
    EXPECT_EQ(LongName2, Line(bytes, 0));
    EndRun(&run);

    for (int start = 0; start < 2; start++) {
        dialog = Launch();
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(1, SimOpenCount(in[1])) << "start " << start << "\n" << SimLogText();
        EXPECT_EQ(0, SimOpenCount(in[0])) << SimLogText();
        Press(dialog, IDC_OK_BUTTON);
        ExitAndReadSettings(&bytes);
        EXPECT_EQ(LongName2, Line(bytes, 0));
        EndRun(&run);
    }
}

}  // namespace
