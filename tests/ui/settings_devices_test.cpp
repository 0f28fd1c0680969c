// The device choices of the settings dialog with simulated MIDI devices: a
// choice opens the port at once; OK keeps it, Cancel reopens the committed
// devices, the close box leaves the chosen ones open. Device changes that
// arrive while the dialogs are open refill the device lists underneath.
#include <windows.h>
#include <commctrl.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <cwchar>

#include "app/main_window.h"
#include "midi/midi_ports.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/window_watch.h"
#include "tests/ui/ui_fixture.h"
#include "ui/probes.h"
#include "ui/settings_dialog.h"

namespace {

using SettingsDevices = ProgramTest;

TEST_F(SettingsDevices, TheCombosListTheDevicesAndTheCommittedChoice)
{
    SetCommittedDevices(InDeviceIndex, 1);
    ASSERT_EQ(OpenMidiOutput(InDeviceIndex, OutDeviceIndex), 1);
    ASSERT_TRUE(RunSettingsDialog([](HWND dialog) {
        EXPECT_EQ(ComboItems(InDeviceCombo), (std::vector<std::wstring>{L"Sim Keyboard", L"Sim Pedal"}));
        EXPECT_EQ(ComboSelection(InDeviceCombo), 0);
        EXPECT_TRUE(IsWindowEnabled(InDeviceCombo));
        EXPECT_EQ(ComboItems(OutDeviceCombo), (std::vector<std::wstring>{L"(なし)", L"Sim Synth", L"Sim Sampler"}));
        EXPECT_EQ(ComboSelection(OutDeviceCombo), 2);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1000)));
        PressCloseBox(dialog);
    }));
}

TEST_F(SettingsDevices, AChosenInputOpensAtOnceAndEachEndingTreatsItItsWay)
{
    for (Ending ending : {EndByOk, EndByCancel, EndByCloseBox}) {
        SCOPED_TRACE(ending);
        ResetProgramState();
        const std::vector<uint32_t>& in = SimInputs();
        const std::vector<uint32_t>& out = SimOutputs();
        ASSERT_EQ(SimOpenCount(in[0]), 1);
        ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
            ChooseComboPosition(dialog, InDeviceCombo, 1);
            Sync(dialog);
            EXPECT_EQ(SimOpenCount(in[1]), 1) << "the chosen input is open before OK";
            EXPECT_EQ(SimOpenCount(in[0]), 0);
            EXPECT_EQ(InDeviceIndex, 0) << "and not yet committed";
            EXPECT_NE(wcsstr(StatusText, L"Sim Pedal"), nullptr) << "the tooltip names the open device";
            ChooseComboPosition(dialog, OutDeviceCombo, 2);
            Sync(dialog);
            EXPECT_EQ(SimOpenCount(out[1]), 1);
            EXPECT_EQ(OutDeviceIndex, -1);
            EndDialogBy(dialog, ending);
        }));
        if (ending == EndByOk) {
            EXPECT_EQ(InDeviceIndex, 1);
            EXPECT_EQ(OutDeviceIndex, 1);
            EXPECT_EQ(SimOpenCount(in[1]), 1);
            EXPECT_EQ(SimOpenCount(out[1]), 1);
        } else if (ending == EndByCancel) {
            EXPECT_EQ(InDeviceIndex, 0);
            EXPECT_EQ(OutDeviceIndex, -1);
            EXPECT_EQ(SimOpenCount(in[0]), 1) << "Cancel reopens the committed input";
            EXPECT_EQ(SimOpenCount(in[1]), 0);
            EXPECT_EQ(SimOpenCount(out[1]), 0) << "and the committed output, none";
        } else {
            EXPECT_EQ(InDeviceIndex, 0);
            EXPECT_EQ(OutDeviceIndex, -1);
            EXPECT_EQ(SimOpenCount(in[1]), 1) << "the close box leaves the chosen input open";
            EXPECT_EQ(SimOpenCount(in[0]), 0);
            EXPECT_EQ(SimOpenCount(out[1]), 1);
        }
    }
}

// Runs the dialog to its end by `ending`, noting any MIDI IN error box on the way.
bool EndNotingErrorBox(HWND dialog, Ending ending, std::wstring* boxText)
{
    EndDialogBy(dialog, ending);
    WindowQuery query = ThisProcessDialog(ProgramCaption);
    while (IsWindow(dialog) && IsWindowVisible(dialog)) {
        HWND box = FindTopWindow(query);
        if (box != nullptr) {
            *boxText = ReadMessageBoxText(box);
            EXPECT_EQ(GetWindow(box, GW_OWNER), dialog);
            PostClose(box);
            WaitGone(box);
            return true;
        }
        Sleep(10);
    }
    return false;
}

TEST_F(SettingsDevices, WithoutAnyInputTheComboAndTheProbeAreDisabledAndOkSaysNothing)
{
    SimSetInputs(SimWinmm, {});
    OpenMidiInput(0);
    bool comboEnabled = true, probeEnabled = true, box = true;
    std::wstring shown, boxText;
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        comboEnabled = IsWindowEnabled(InDeviceCombo);
        probeEnabled = IsWindowEnabled(GetDlgItem(dialog, 1000));
        shown = ComboSelectedText(InDeviceCombo);
        box = EndNotingErrorBox(dialog, EndByOk, &boxText);
    }));
    EXPECT_FALSE(comboEnabled);
    EXPECT_FALSE(probeEnabled);
    EXPECT_EQ(shown, L"(なし)");
    EXPECT_FALSE(box) << "no MIDI IN device at all is nothing to report: " << testing::PrintToString(boxText);
    EXPECT_EQ(InDeviceIndex, 0);
}

TEST_F(SettingsDevices, OkWithAnInputThatCannotOpenShowsTheErrorBoxAndStillEnds)
{
    SimSetOpenError(SimInputs()[1], MMSYSERR_ALLOCATED);
    bool box = false;
    std::wstring boxText;
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        SendMessageW(InDeviceCombo, CB_SETCURSEL, 1, 0);
        box = EndNotingErrorBox(dialog, EndByOk, &boxText);
    }));
    EXPECT_TRUE(box);
    EXPECT_EQ(boxText, DeviceErrorText);
    EXPECT_EQ(InDeviceIndex, 1) << "the committed choice stays as chosen";
    EXPECT_EQ(SettingsWindow, nullptr);
}

// A device plugged in ahead of the open input while the key change dialog is
// up: the main window reopens it under its new position and refills the
// settings dialog's combo boxes underneath; both dialogs go on working.
TEST_F(SettingsDevices, DeviceChangesUnderTheNestedDialogsRefillTheLists)
{
    std::vector<std::wstring> inItems;
    int inSelection = -2;
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        HWND keyChange = OpenKeyChangeDialog(dialog);
        ASSERT_NE(keyChange, nullptr);
        SimPlug(SimWinmm, SimIn, "Sim Drum Pad", 0);
        SimPlug(SimWinmm, SimOut, "Sim Monitor", 0);
        SendMessageW(MainWindow, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        inItems = ComboItems(InDeviceCombo);
        inSelection = ComboSelection(InDeviceCombo);
        EXPECT_EQ(ComboItems(OutDeviceCombo).size(), 4u);
        EXPECT_EQ(SettingsWindow, keyChange);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1000)));

        // The key change dialog still takes its OK, and the list its row.
        SendMessageW(KeyComboOf(keyChange), CB_SETCURSEL, 65, 0);
        PostCommand(keyChange, 1200);
        ASSERT_TRUE(WaitGone(keyChange));
        Sync(dialog);
        EXPECT_EQ(ListCell(MessageList, 64, 1), L"65. A");

        // Every MIDI IN device gone while the settings dialog is open: the
        // combo and the probe button are disabled underneath. The failed
        // reopening is reported by the main window.
        SimSetInputs(SimWinmm, {});
        PostMessageW(MainWindow, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        HWND box = WaitForTopWindow(ThisProcessDialog(ProgramCaption, MainWindow));
        EXPECT_NE(box, nullptr);
        if (box != nullptr) {
            PostClose(box);
            WaitGone(box);
        }
        Sync(MainWindow);
        EXPECT_TRUE(WaitUntil([] { return !IsWindowEnabled(InDeviceCombo); }));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1000)));
        EXPECT_TRUE(IsWindowVisible(dialog));
        PostCommand(dialog, 1300);
    }));
    EXPECT_EQ(inItems, (std::vector<std::wstring>{L"Sim Drum Pad", L"Sim Keyboard", L"Sim Pedal"}));
    EXPECT_EQ(inSelection, 1) << "the open input followed its device";
    EXPECT_EQ(SettingsWindow, nullptr);
    EXPECT_EQ(InDeviceCombo, nullptr);
}

// A device change while a probe popup is up is handled underneath too.
TEST_F(SettingsDevices, ADeviceChangeDuringAPopupIsHandledUnderneath)
{
    size_t itemsDuringPopup = 0;
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        HWND keyChange = OpenKeyChangeDialog(dialog);
        ASSERT_NE(keyChange, nullptr);
        PostCommand(keyChange, 1400);
        HWND popup = WaitForPopup(keyChange);
        ASSERT_NE(popup, nullptr);
        SimPlug(SimWinmm, SimIn, "Sim Late", 0);
        SendMessageW(MainWindow, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        itemsDuringPopup = ComboItems(InDeviceCombo).size();
        EXPECT_TRUE(WaitUntil([] { return ProbeMode == 0; }));
        PostCommand(keyChange, 1300);
        WaitGone(keyChange);
        PressCloseBox(dialog);
    }));
    EXPECT_EQ(itemsDuringPopup, 3u) << "the list was refilled while the popup was up";
}

}  // namespace
