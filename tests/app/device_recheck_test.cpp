// The main window's looks at the device lists after a device change and on
// a wake from sleep, with its timers held: every second for 30 seconds after
// each notification and never otherwise; a look at unchanged lists does
// nothing; the MIDI IN error box comes from a posted message, after the
// combo boxes are refilled, and at most once for a notification and its
// looks.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dbt.h>

#include <string>
#include <vector>

#include "app/device_recheck.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/startup.h"
#include "midi/device_choice.h"
#include "midi/midi_ports.h"
#include "tests/app/app_fixture.h"
#include "tests/app/held_timers.h"
#include "tests/bench/program_in_process.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "ui/settings_dialog.h"

namespace {

const wchar_t* const DeviceErrorBoxText =
    L"MIDI IN デバイスを設定できませんでした。\n"
    L"デバイスが存在しないか、他のアプリケーションがすでに使用している可能性があります。";

class DeviceRecheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = StartApplicationOnce();
        ASSERT_NE(nullptr, window);
        ShutDown();
        ASSERT_TRUE(SimStartSession());
        ASSERT_TRUE(HoldTimers());
    }
    void TearDown() override
    {
        ShutDown();
        ReleaseTimers();
        SimUnbindWinRtMidi();
        SimClearFailures();
    }
    // Devices on both back ends' lists (the library's used when it is bound),
    // the first input and output committed and open.
    void UseDevices(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs)
    {
        for (SimBackend list : {SimWinmm, SimLibrary}) {
            SimSetInputs(list, inputs);
            SimSetOutputs(list, outputs);
        }
        SetCommittedDevices(0, outputs.empty() ? -1 : 0);
        OpenCommittedDevices();
    }
    void Notify() { EXPECT_EQ(0, SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0)); }
    void Look() { EXPECT_EQ(0, SendMessageW(window, WM_TIMER, DeviceRecheckTimer, 0)); }
    bool LooksGoOn() { return TimerSet(window, DeviceRecheckTimer); }
    // Whether a box of a device change waits in the queue, posted to the main window.
    bool BoxPosted()
    {
        MSG message;
        return PeekMessageW(&message, window, DeviceErrorMessage, DeviceErrorMessage, PM_NOREMOVE) != 0;
    }
    // Shows what waits in the queue; the box that comes is captured into *box and closed.
    void ShowPosted(WindowCapture* box)
    {
        CaptureBoxDuring(ProgramBoxCaption, box, [] { PumpUntil([] { return true; }); });
    }
    bool ShowsABox()
    {
        WindowCapture box;
        ShowPosted(&box);
        return box.window != nullptr;
    }
    // Openings and closings of ports since `from` records of the log.
    static size_t PortChangesSince(size_t from)
    {
        std::vector<SimRecord> log = SimLog();
        size_t count = 0;
        for (size_t i = from; i < log.size(); i++) {
            SimRecordKind kind = log[i].kind;
            count += kind == SimRecMidiInOpen || kind == SimRecMidiInClose || kind == SimRecMidiOutOpen ||
                     kind == SimRecMidiOutClose || kind == SimRecWinRtOpenInPort || kind == SimRecWinRtFreeInPort ||
                     kind == SimRecWinRtOpenOutPort || kind == SimRecWinRtFreeOutPort;
        }
        return count;
    }
    HWND window = nullptr;
};

// 30 looks a second apart after a notification, and the timer killed with
// the last; a new notification starts the 30 again; a wake starts them too;
// a stray timer message after the last look does nothing.
TEST_F(DeviceRecheckTest, TheListsAreLookedAtEverySecondForThirtySecondsAfterEachNotification)
{
    UseDevices({"A"}, {"X"});
    Notify();
    std::vector<TimerCall> calls = TimerCalls(window, DeviceRecheckTimer);
    ASSERT_EQ(1u, calls.size());
    EXPECT_FALSE(calls[0].kill);
    EXPECT_EQ(1000u, calls[0].elapse);
    for (int look = 1; look < 30; look++) {
        Look();
        ASSERT_TRUE(LooksGoOn()) << "stopped after look " << look;
    }
    Look();
    EXPECT_FALSE(LooksGoOn()) << "still looking after 30 looks";
    size_t callsAfterTheWindow = TimerCalls(window, DeviceRecheckTimer).size();
    Look();
    calls = TimerCalls(window, DeviceRecheckTimer);
    for (size_t i = callsAfterTheWindow; i < calls.size(); i++)
        EXPECT_TRUE(calls[i].kill) << "a stray timer message set the timer again";

    // A notification ten looks in starts the 30 seconds again.
    Notify();
    for (int look = 0; look < 10; look++)
        Look();
    Notify();
    for (int look = 1; look < 30; look++) {
        Look();
        ASSERT_TRUE(LooksGoOn()) << "stopped " << look << " looks after the second notification";
    }
    Look();
    EXPECT_FALSE(LooksGoOn());

    // The wake from sleep, and no other power event, starts them too.
    size_t before = TimerCalls(window, DeviceRecheckTimer).size();
    EXPECT_EQ(TRUE, SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0));
    EXPECT_EQ(TRUE, SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0));
    EXPECT_EQ(before, TimerCalls(window, DeviceRecheckTimer).size()) << "a look after a power event that is no wake";
    EXPECT_EQ(TRUE, SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0));
    EXPECT_TRUE(LooksGoOn());
    // Another device event is no device change.
    StopDeviceRecheck();
    before = TimerCalls(window, DeviceRecheckTimer).size();
    EXPECT_EQ(0, SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0));
    EXPECT_EQ(before, TimerCalls(window, DeviceRecheckTimer).size());
}

// On the library back end every device-change step reopens the ports: a
// look that finds the lists as they were must not, while one that finds a
// device listed, moved or renamed follows it.
TEST_F(DeviceRecheckTest, ALookAtUnchangedListsReopensNothing)
{
    ASSERT_TRUE(SimBindWinRtMidi());
    UseDevices({"A"}, {"X"});
    Notify();
    size_t mark = SimLog().size();
    for (int look = 0; look < 5; look++)
        Look();
    EXPECT_EQ(0u, PortChangesSince(mark)) << SimLogText();

    SimPlug(SimLibrary, SimIn, "Ahead", 0);
    Look();
    EXPECT_NE(0u, PortChangesSince(mark)) << "a device listed, and the look followed nothing";
    mark = SimLog().size();
    Look();
    EXPECT_EQ(0u, PortChangesSince(mark)) << SimLogText();
    SimRename(SimDeviceAt(SimLibrary, SimOut, 0), "X renamed");
    Look();
    EXPECT_NE(0u, PortChangesSince(mark)) << "a device renamed, and the look followed nothing";
    EXPECT_FALSE(BoxPosted());
}

// The handler of the notification returns with the combo box refilled and
// no box shown; the box, with its text and owner, comes from the queue.
TEST_F(DeviceRecheckTest, TheBoxOfADeviceChangeComesFromAPostedMessageAfterTheComboIsRefilled)
{
    UseDevices({"A"}, {});
    HWND dialog = CreateWindowExW(0, L"#32770", L"device change test", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND combo = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 100, dialog, nullptr,
                                 nullptr, nullptr);
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT;
    item.pszText = const_cast<wchar_t*>(L"marker");
    SendMessageW(combo, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    InDeviceCombo = combo;
    SimSetInputs(SimWinmm, {});  // the open input went, and nothing else is there

    WindowCapture duringTheHandler;
    CaptureBoxDuring(ProgramBoxCaption, &duringTheHandler, [&] { Notify(); });
    EXPECT_EQ(nullptr, duringTheHandler.window) << "the box held up the notification";
    EXPECT_EQ(std::vector<std::wstring>{L"(なし)"}, ComboItems(combo))
        << "the combo box is not refilled before the box";
    EXPECT_TRUE(BoxPosted());
    WindowCapture box;
    ShowPosted(&box);
    EXPECT_NE(nullptr, box.window);
    EXPECT_EQ(DeviceErrorBoxText, box.text);
    EXPECT_EQ(window, box.owner);
    InDeviceCombo = nullptr;
    DestroyWindow(dialog);
}

// One box for a notification and the looks after it: a look that cannot
// reopen the input either holds its box back, and the next notification
// tells it; once Exit has begun, a box waiting in the queue is not shown.
TEST_F(DeviceRecheckTest, TheBoxComesOnceForANotificationAndItsLooks)
{
    UseDevices({"A", "Busy"}, {});
    SimSetOpenError(SimDeviceAt(SimWinmm, SimIn, 1), MMSYSERR_ALLOCATED);  // held by another program
    SimUnplug(SimDeviceAt(SimWinmm, SimIn, 0));
    Notify();
    EXPECT_TRUE(ShowsABox()) << "no box for the input that went";

    // A device comes and a look takes it; it goes, and the look after that
    // finds only Busy.
    SimDeviceId spare = SimPlug(SimWinmm, SimIn, "Spare", 0);
    Look();
    ASSERT_EQ(1, SimOpenCount(spare)) << SimLogText();
    SimUnplug(spare);
    size_t opens = SimCountRecords(SimRecMidiInOpen);
    Look();
    EXPECT_GT(SimCountRecords(SimRecMidiInOpen), opens) << "the look did not try to reopen the input";
    EXPECT_FALSE(BoxPosted()) << "a second box for one notification";
    Look();
    EXPECT_FALSE(BoxPosted());

    // The next notification finds nothing new to fail on, and tells the failure held back.
    Notify();
    WindowCapture told;
    ShowPosted(&told);
    EXPECT_NE(nullptr, told.window) << "the failure held back was not told";
    EXPECT_EQ(DeviceErrorBoxText, told.text);
    // A failure held back and then undone by a look that reopened the input is not told.
    SimDeviceId back = SimPlug(SimWinmm, SimIn, "Back", 0);
    Look();
    ASSERT_EQ(1, SimOpenCount(back));
    SimUnplug(back);
    Look();  // only Busy again: fails, held back
    SimDeviceId again = SimPlug(SimWinmm, SimIn, "Again", 0);
    Look();  // reopens
    EXPECT_EQ(1, SimOpenCount(again)) << SimLogText();
    Notify();
    EXPECT_FALSE(BoxPosted()) << "a failure told after the input was reopened";

    // Exit has begun: the box waiting is not shown.
    SimSetInputs(SimWinmm, {});
    Notify();
    ASSERT_TRUE(BoxPosted());
    ExitStarted = true;
    bool afterExit = ShowsABox();
    ExitStarted = false;
    EXPECT_FALSE(afterExit) << "a box after Exit began";
}

}  // namespace
