// Virel.exe on a driver or library that reports two billion devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/device_choice_fixture.h"

namespace {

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

}  // namespace
