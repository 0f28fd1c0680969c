// The device a user chose is the device Virel.exe comes back to and keeps:
// unplugged and plugged in again, missing or held by another program at
// start-up, renumbered while another device is tried in the settings
// dialog; a port that only WinRTMidi.dll lists opens like any other; and
// MIDI OUT "(なし)" stays so across Exit and a new start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/device_choice_fixture.h"

namespace {

// Pedal and Sampler are chosen. Unplugged (or gone while the computer
// slept), the program runs on the first devices meanwhile; plugged in again,
// they are taken back by themselves, and Exit saves them.
TEST_P(ChosenDeviceTest, TheChosenDevicesComeBackByThemselves)
{
    Started started = StartWith({"Other", "Pedal"}, {"Synth", "Sampler"}, "Pedal\nSampler\n188\n0\n67");
    ASSERT_NE(nullptr, started.dialog);
    std::vector<SimDeviceId> in = started.in;
    std::vector<SimDeviceId> out = started.out;
    HWND dialog = started.dialog;
    Press(dialog, IDC_OK_BUTTON);
    ExpectKeysAndThru(in[1], out[1]);

    // winmm finds that Pedal's port answers no more and takes device 0; the
    // library cannot open Pedal's position again, and the box tells so.
    Unplug(SimIn, 1);
    Unplug(SimOut, 1);
    DeviceChangeWithBox(Library());
    ASSERT_EQ(1, SimOpenCount(in[0])) << "no stand-in while Pedal is away\n" << SimLogText();

    SimDeviceId pedal = Plug(SimIn, "Pedal", 1);
    SimDeviceId sampler = Plug(SimOut, "Sampler", 1);
    DeviceChange();
    EXPECT_EQ(1, SimOpenCount(pedal)) << "Pedal was not taken back\n" << SimLogText();
    EXPECT_EQ(0, SimOpenCount(in[0])) << SimLogText();
    EXPECT_EQ(1, SimOpenCount(sampler)) << "Sampler was not taken back\n" << SimLogText();
    EXPECT_EQ(0, SimOpenCount(out[0])) << SimLogText();
    ExpectKeysAndThru(pedal, sampler);

    // The dialog shows the devices in use, and its OK keeps them.
    dialog = OpenSettings();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(1, ComboSelection(Combos(dialog)[0]));
    EXPECT_EQ(2, ComboSelection(Combos(dialog)[1]));
    Press(dialog, IDC_OK_BUTTON);
    ExpectSaved("Pedal", "Sampler");
}

// How the chosen devices are kept from being used at start-up: not plugged
// in, or held by another program (busy).
enum StartUpTrouble { Missing, Busy };

class KeptChoiceTest : public ChosenDeviceTest {};

// The program starts on a stand-in. Neither OK on the dialog that opens at
// every start (no combo box touched), nor Cancel, nor the close box
// replaces the choice, and Exit writes it back, again after a new start.
// Once the devices can be had, they are taken.
TEST_P(KeptChoiceTest, OkCancelAndTheCloseBoxKeepAChoiceThatCannotBeHad)
{
    for (StartUpTrouble trouble : {Missing, Busy}) {
        SCOPED_TRACE(trouble == Missing ? "missing" : "busy");
        std::vector<SimDeviceId> in = SetInputs(trouble == Missing ? std::vector<std::string>{"Other"}
                                                                   : std::vector<std::string>{"Other", "Pedal"});
        std::vector<SimDeviceId> out = SetOutputs(trouble == Missing ? std::vector<std::string>{"Synth"}
                                                                     : std::vector<std::string>{"Synth", "Sampler"});
        if (trouble == Busy) {
            for (SimBackend list : Lists()) {
                SimSetOpenError(SimDeviceAt(list, SimIn, 1), 4);  // MMSYSERR_ALLOCATED
                SimSetOpenError(SimDeviceAt(list, SimOut, 1), 4);
            }
        }
        Prepare(Library());
        WriteSettings("Pedal\nSampler\n188\n0\n67");
        for (int start = 0; start < 2; start++) {
            HWND dialog = LaunchPastErrorBox(trouble == Busy);
            ASSERT_NE(nullptr, dialog) << "start " << start;
            Press(dialog, IDC_OK_BUTTON);
            ExpectNote60PressAndRelease(in[0]);
            dialog = OpenSettings();
            ASSERT_NE(nullptr, dialog);
            Press(dialog, IDC_CANCEL_BUTTON);
            ASSERT_NE(nullptr, OpenSettings());
            ASSERT_TRUE(CloseSettingsDialog(run)) << "the close box";
            ExpectNote60PressAndRelease(in[0]);
            ExpectSaved("Pedal", "Sampler");
            ASSERT_FALSE(HasFatalFailure());
            EndRun(&run);
        }

        HWND dialog = LaunchPastErrorBox(trouble == Busy);
        ASSERT_NE(nullptr, dialog);
        Press(dialog, IDC_OK_BUTTON);
        SimDeviceId pedal = 0, sampler = 0;
        if (trouble == Missing) {
            pedal = Plug(SimIn, "Pedal", 1);
            sampler = Plug(SimOut, "Sampler", 1);
        } else {
            for (SimBackend list : Lists()) {
                SimSetOpenError(SimDeviceAt(list, SimIn, 1), 0);
                SimSetOpenError(SimDeviceAt(list, SimOut, 1), 0);
            }
            pedal = in[1];
            sampler = out[1];
        }
        DeviceChange();
        EXPECT_EQ(1, SimOpenCount(pedal)) << SimLogText();
        EXPECT_EQ(0, SimOpenCount(in[0])) << SimLogText();
        ExpectKeysAndThru(pedal, sampler);

        // A device the user picks and confirms with OK is the new choice.
        dialog = OpenSettings();
        ASSERT_NE(nullptr, dialog);
        Choose(dialog, Combos(dialog)[0], 0);
        Choose(dialog, Combos(dialog)[1], 1);
        Press(dialog, IDC_OK_BUTTON);
        ExpectSaved("Other", "Synth");
        ASSERT_FALSE(HasFatalFailure());
        EndRun(&run);
        SimClearFailures();
    }
}

// B, C and D, with C chosen (and Y of X, Y and Z). B is tried in the combo
// boxes and unplugged, so that the devices after it move down; or D, the
// last, is tried and unplugged, so that the library cannot open its
// position again. Either way Cancel goes back to C and Y, and Exit keeps them.
TEST_P(ChosenDeviceTest, ATrialAndARenumberingLeaveTheChoice)
{
    for (int tried : {0, 2}) {
        SCOPED_TRACE(tried == 0 ? "B tried" : "D tried");
        std::vector<SimDeviceId> in = SetInputs({"B", "C", "D"});
        std::vector<SimDeviceId> out = SetOutputs({"X", "Y", "Z"});
        Prepare(Library());
        WriteSettings("C\nY\n188\n0\n67");
        HWND dialog = Launch();
        ASSERT_NE(nullptr, dialog);
        std::vector<HWND> combos = Combos(dialog);
        Choose(dialog, combos[0], tried);
        Choose(dialog, combos[1], tried + 1);
        ASSERT_EQ(1, SimOpenCount(in[tried])) << SimLogText();
        Unplug(SimIn, tried);
        Unplug(SimOut, tried);
        // winmm's port answers at its new identifier, or else device 0
        // takes it; the library can only open the position again, and the
        // last one is gone: the chosen device takes its place, quietly.
        DeviceChangeWithBox(false);
        Press(dialog, IDC_CANCEL_BUTTON);
        EXPECT_EQ(1, SimOpenCount(in[1])) << "Cancel did not go back to C\n" << SimLogText();
        EXPECT_EQ(1, SimOpenCount(out[1])) << "Cancel did not go back to Y\n" << SimLogText();
        ExpectKeysAndThru(in[1], out[1]);
        ExpectSaved("C", "Y");
        ASSERT_FALSE(HasFatalFailure());
        EndRun(&run);
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ChosenDeviceTest, testing::Values(false, true), BackEndName);
INSTANTIATE_TEST_SUITE_P(BothBackEnds, KeptChoiceTest, testing::Values(false, true), BackEndName);

// Bluetooth MIDI devices, for one, are listed by WinRTMidi.dll and not by
// winmm. Such a port opens at start-up like any other, with thru on, and
// comes back after a device change; with winmm listing fewer inputs or none.
TEST_F(DeviceChoiceTest, APortOnlyTheLibraryListsOpensWithThru)
{
    for (const std::vector<std::string>& winmmInputs : {std::vector<std::string>{"Keys"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(winmmInputs.size());
        SimSetInputs(SimWinmm, winmmInputs);
        SimSetOutputs(SimWinmm, {"Synth"});
        std::vector<SimDeviceId> in = SimSetInputs(SimLibrary, {"Keys", "BT Pedal"});
        std::vector<SimDeviceId> out = SimSetOutputs(SimLibrary, {"Synth"});
        Prepare(true);
        WriteSettings("BT Pedal\nSynth\n188\n0\n67");
        HWND dialog = Launch();
        ASSERT_NE(nullptr, dialog) << "no settings dialog: an error box instead?";
        Press(dialog, IDC_OK_BUTTON);
        ASSERT_EQ(1, SimOpenCount(in[1])) << SimLogText();
        ExpectNote60PressAndRelease(in[1]);
        EXPECT_EQ((SimBytes{0x90, 60, 100, 0x80, 60, 0}), SimOutputBytes(out[0]));

        ASSERT_TRUE(SimUnplug(in[1]));
        DeviceChangeWithBox(true);
        SimDeviceId again = SimPlug(SimLibrary, SimIn, "BT Pedal");
        DeviceChange();
        EXPECT_EQ(1, SimOpenCount(again)) << SimLogText();
        ExpectNote60PressAndRelease(again);
        std::string bytes;
        ExitAndReadSettings(&bytes);
        EXPECT_EQ("BT Pedal", Line(bytes, 0)) << bytes;
        ASSERT_FALSE(HasFatalFailure());
        EndRun(&run);
    }
}

// "(なし)" with no entry in use: Exit writes an empty line 2 that the next
// start still reads, so thru stays off.
TEST_F(DeviceChoiceTest, NoOutputStaysNoOutputWithoutEntries)
{
    SimSetInputs(SimWinmm, {"Keys"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Synth"});
    Prepare(false);
    WriteSettings("Keys\n\n188\n0\n0");  // an entry that is all zero: none written back
    for (int start = 0; start < 2; start++) {
        HWND dialog = Launch();
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(0, ComboSelection(Combos(dialog)[1])) << "start " << start << ": not (なし)";
        EXPECT_EQ(0, SimOpenCount(out[0])) << "start " << start << ": thru is on";
        Press(dialog, IDC_OK_BUTTON);
        std::string bytes;
        ExitAndReadSettings(&bytes);
        EXPECT_EQ("Keys\n\n", bytes);
        ASSERT_FALSE(HasFatalFailure());
        EndRun(&run);
    }
}

}  // namespace
