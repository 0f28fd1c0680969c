// A probe popup whose timer cannot be set: it takes no input and ignores a
// close request, so without its timer it would stay up for good, with its
// owner disabled. It ends at once instead, as if its 1.5 seconds had run out,
// and the probe goes on as it would then. The system sets timers whenever
// asked, so the program's SetTimer is made to fail through the test
// executable's import table.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "res/resource.h"
#include "tests/ui/popup_timers.h"
#include "tests/ui/ui_fixture.h"
#include "ui/probes.h"

namespace {

using PopupTimer = ProgramTest;

struct ProbeOutcome {
    bool ended = false;  // both popups came and went with no timer
    int refused = 0;     // timers asked for
    std::vector<UINT> askedMs;
    bool ownerEnabled = false;
};

// Starts a probe from `owner` with SetTimer refusing, and waits for it to end.
// Should a popup stay up, the real SetTimer is put back and the popup is sent
// the message its timer would have sent, so that the run goes on.
ProbeOutcome RunWithoutTimers(HWND owner, int command)
{
    ProbeOutcome outcome;
    bool redirected = RedirectTimers(TimerAnswer::Refuse);
    EXPECT_TRUE(redirected) << "the program's SetTimer is not an import of the test executable";
    if (!redirected)
        return outcome;
    PostCommand(owner, command);
    // Popup 107 ends at once; nothing was found, so popup 110 follows and ends at once too.
    outcome.ended = WaitUntil([] { return TimerRequests().size() >= 2 && ProbeMode == 0; });
    RestoreTimers();
    outcome.refused = static_cast<int>(TimerRequests().size());
    for (const TimerRequest& request : TimerRequests())
        outcome.askedMs.push_back(request.elapse);
    DWORD start = GetTickCount();
    while (ProbeMode != 0 && GetTickCount() - start < 20000) {
        HWND stuck = FindPopup(owner);
        if (stuck != nullptr)
            PostMessageW(stuck, WM_TIMER, PopupTimerId, 0);
        Sleep(50);
    }
    Sync(owner);
    outcome.ownerEnabled = IsWindowEnabled(owner) != FALSE;
    return outcome;
}

TEST_F(PopupTimer, APopupWhoseTimerCannotBeSetEndsAtOnce)
{
    ProbeOutcome message, key;
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        message = RunWithoutTimers(dialog, IDC_PROBE_MESSAGE);
        HWND keyChange = OpenKeyChangeDialog(dialog);
        ASSERT_NE(keyChange, nullptr);
        key = RunWithoutTimers(keyChange, IDC_PROBE_KEY);
        PostCommand(keyChange, IDC_CANCEL_BUTTON);
        EXPECT_TRUE(WaitGone(keyChange));
        PressCloseBox(dialog);
    }));
    EXPECT_TRUE(message.ended) << "message probe: a popup stayed up";
    EXPECT_EQ(message.refused, 2);
    EXPECT_EQ(message.askedMs, (std::vector<UINT>{1500, 1500}));
    EXPECT_TRUE(message.ownerEnabled);
    EXPECT_TRUE(key.ended) << "key probe: a popup stayed up";
    EXPECT_EQ(key.refused, 2);
    EXPECT_EQ(key.askedMs, (std::vector<UINT>{1500, 1500}));
    EXPECT_TRUE(key.ownerEnabled);
}

}  // namespace
