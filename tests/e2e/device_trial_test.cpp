// Devices tried in Virel.exe's settings dialog (picked in a combo box or
// opened by the message probe) are not committed by a device change meanwhile,
// and the first device stays on trial through an output and a device change.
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
    // Starts with input `committed` and no output, the settings dialog up.
    void StartWithInput(const std::string& committed)
    {
        devices = SetTrialDevices(GetParam());
        Prepare(GetParam());
        WriteSettings(committed + "\n\n188\n0\n67");
        dialog = Launch();
        ASSERT_NE(nullptr, dialog);
        combos = Combos(dialog);
        ASSERT_EQ(3u, combos.size());
    }
    // Starts with A committed and no output, and tries B in the IN combo.
    void StartTryingB()
    {
        ASSERT_NO_FATAL_FAILURE(StartWithInput("A"));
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
    ExpectSaved("A", "");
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
    ExpectSaved("A", "");
}

// The first device on trial while another is committed: picking an output
// (which on the library back end reopens the input) keeps the device on
// trial, and so does a device change, whose refill shows it.
TEST_P(TrialTest, TheFirstDeviceOnTrialStaysThroughAnOutputAndADeviceChange)
{
    ASSERT_NO_FATAL_FAILURE(StartWithInput("B"));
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
    ExpectSaved("B", "");
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, TrialTest, testing::Values(false, true), BackEndName);

}  // namespace
