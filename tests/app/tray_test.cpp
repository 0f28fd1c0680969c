// The tray icon when the shell refuses it, as it does at logon before it is
// ready: tried again every 2 seconds for 2 minutes, and at "TaskbarCreated",
// with the tooltip as it is then; and the menu, after which WM_NULL goes to
// its owner. The shell's and the menu's functions are replaced for the
// program's calls (tests/bench/import_patch.h), the timers held.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/messages.h"
#include "app/startup.h"
#include "app/tray_icon.h"
#include "midi/device_choice.h"
#include "midi/midi_ports.h"
#include "tests/app/app_fixture.h"
#include "tests/app/held_timers.h"
#include "tests/bench/import_patch.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/window_watch.h"

namespace {

using ShellFunction = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);

struct ShellCall {
    DWORD message;
    HWND window;
    std::wstring tip;
    bool done;
};

std::vector<ShellCall> ShellCalls;
int AddsToRefuse = 0;  // -1: every one
ShellFunction SystemShell = nullptr;

BOOL WINAPI RecordShell(DWORD message, PNOTIFYICONDATAW data)
{
    bool refuse = message == NIM_ADD && AddsToRefuse != 0;
    if (refuse && AddsToRefuse > 0)
        AddsToRefuse--;
    BOOL done = refuse ? FALSE : SystemShell(message, data);
    ShellCalls.push_back({message, data->hWnd, data->szTip, done != 0});
    return done;
}

std::vector<ShellCall> Adds()
{
    std::vector<ShellCall> adds;
    for (const ShellCall& call : ShellCalls) {
        if (call.message == NIM_ADD)
            adds.push_back(call);
    }
    return adds;
}

class TrayRetryTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = StartApplicationOnce();
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(HoldTimers());
        ShellCalls.clear();
        AddsToRefuse = 0;
        SystemShell = reinterpret_cast<ShellFunction>(
            ReplaceImport("shell32.dll", "Shell_NotifyIconW", reinterpret_cast<void*>(RecordShell)));
        ASSERT_NE(nullptr, SystemShell);
    }
    void TearDown() override
    {
        if (SystemShell != nullptr)
            ReplaceImport("shell32.dll", "Shell_NotifyIconW", reinterpret_cast<void*>(SystemShell));
        SystemShell = nullptr;
        ReleaseTimers();
    }
    void Try(HWND target) { EXPECT_EQ(0, SendMessageW(target, WM_TIMER, TrayRetryTimer, 0)); }
    HWND window = nullptr;
};

// The logon: the icon is refused when the window is made, and again at the
// first two tries two seconds apart; the third takes it, with the tooltip
// of the moment, and the tries end. A second window of the class stands in
// for the main window, whose records are put back afterwards.
TEST_F(TrayRetryTest, AnIconRefusedAtStartIsTriedEveryTwoSecondsWithTheTooltipOfTheMoment)
{
    MainWindowRecords saved = SaveMainWindowRecords();
    std::wstring savedStatus = StatusText;
    AddsToRefuse = 3;
    HWND second = CreateSecondMainWindow();
    ASSERT_NE(nullptr, second);
    std::vector<TimerCall> timer = TimerCalls(second, TrayRetryTimer);
    ASSERT_EQ(1u, timer.size()) << "no second try after a refused icon";
    EXPECT_FALSE(timer[0].kill);
    EXPECT_EQ(2000u, timer[0].elapse);

    Try(second);
    // The tooltip changes while the icon is missing: a device opened meanwhile.
    ASSERT_TRUE(SimStartSession());
    SimSetInputs(SimWinmm, {"Later Keys"});
    ASSERT_EQ(1, OpenMidiInput(0));
    std::wstring tipNow = StatusText;
    ASSERT_NE(savedStatus, tipNow);
    Try(second);
    EXPECT_TRUE(TimerSet(second, TrayRetryTimer));
    Try(second);
    std::vector<ShellCall> adds = Adds();
    ASSERT_EQ(4u, adds.size());
    for (size_t i = 0; i < 3; i++)
        EXPECT_FALSE(adds[i].done);
    EXPECT_TRUE(adds[3].done);
    EXPECT_EQ(second, adds[3].window);
    EXPECT_EQ(tipNow, adds[3].tip) << "the icon came with an old tooltip";
    EXPECT_FALSE(TimerSet(second, TrayRetryTimer)) << "the tries go on after the icon was taken";
    Try(second);
    EXPECT_EQ(4u, Adds().size()) << "tried again once the icon was there";

    EndSecondMainWindow(second, saved);
    CloseMidiInput();
    wcscpy(StatusText, savedStatus.c_str());
}

// A shell made anew that refuses the icon: tried for two minutes, 60 tries,
// then no more; the next "TaskbarCreated" starts the tries again. Once Exit
// has begun, nothing is added.
TEST_F(TrayRetryTest, TheTriesEndAfterTwoMinutesAndStartAgainAtTaskbarCreated)
{
    UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_TRUE(SystemShell(NIM_DELETE, &TrayIconData));
    AddsToRefuse = -1;
    SendMessageW(window, taskbarCreated, 0, 0);
    ASSERT_EQ(1u, Adds().size());
    ASSERT_TRUE(TimerSet(window, TrayRetryTimer));
    EXPECT_EQ(2000u, TimerCalls(window, TrayRetryTimer).back().elapse);
    for (int tried = 1; tried < TrayRetryTries; tried++) {
        Try(window);
        ASSERT_TRUE(TimerSet(window, TrayRetryTimer)) << "the tries ended after " << tried;
    }
    Try(window);
    EXPECT_EQ(61u, Adds().size());
    EXPECT_FALSE(TimerSet(window, TrayRetryTimer)) << "tried for longer than two minutes";
    Try(window);
    EXPECT_EQ(61u, Adds().size());

    SendMessageW(window, taskbarCreated, 0, 0);
    EXPECT_TRUE(TimerSet(window, TrayRetryTimer));
    ExitStarted = true;
    Try(window);
    SendMessageW(window, taskbarCreated, 0, 0);
    ExitStarted = false;
    EXPECT_EQ(62u, Adds().size()) << "an icon added after Exit began";
    EXPECT_FALSE(TimerSet(window, TrayRetryTimer));

    AddsToRefuse = 0;
    SendMessageW(window, taskbarCreated, 0, 0);
    EXPECT_TRUE(Adds().back().done);
    EXPECT_FALSE(TimerSet(window, TrayRetryTimer));
    EXPECT_TRUE(ShellHoldsTheIcon(window));
}

// ---- the tray menu ----

using TrackFunction = BOOL(WINAPI*)(HMENU, UINT, int, int, int, HWND, const RECT*);
TrackFunction SystemTrack = nullptr;
int MenusShown = 0;
bool NullBeforeTheMenu = false;

// The messages posted to `window`, taken off the queue and not dispatched.
std::vector<UINT> TakeQueued(HWND window)
{
    std::vector<UINT> queued;
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE))
        queued.push_back(message.message);
    return queued;
}

bool HoldsNull(const std::vector<UINT>& messages)
{
    for (UINT message : messages) {
        if (message == WM_NULL)
            return true;
    }
    return false;
}

BOOL WINAPI ShowNoMenu(HMENU, UINT, int, int, int, HWND owner, const RECT*)
{
    MenusShown++;
    NullBeforeTheMenu = HoldsNull(TakeQueued(owner));
    return FALSE;
}

// TrackPopupMenu's documentation: a menu shown from the notification area
// may close at once the next time, unless WM_NULL is posted to the owner
// after it.
TEST(TrayMenu, WmNullGoesToTheOwnerAfterTheMenu)
{
    HWND window = StartApplicationOnce();
    ASSERT_NE(nullptr, window);
    TakeQueued(window);
    SystemTrack = reinterpret_cast<TrackFunction>(
        ReplaceImport("user32.dll", "TrackPopupMenu", reinterpret_cast<void*>(ShowNoMenu)));
    ASSERT_NE(nullptr, SystemTrack);
    MenusShown = 0;
    SendMessageW(window, TrayCallbackMessage, 1, WM_RBUTTONDOWN);
    std::vector<UINT> afterRight = TakeQueued(window);
    SendMessageW(window, TrayCallbackMessage, 1, WM_MBUTTONDOWN);
    std::vector<UINT> afterMiddle = TakeQueued(window);
    ReplaceImport("user32.dll", "TrackPopupMenu", reinterpret_cast<void*>(SystemTrack));
    EXPECT_EQ(2, MenusShown);
    EXPECT_FALSE(NullBeforeTheMenu);
    EXPECT_TRUE(HoldsNull(afterRight)) << "no WM_NULL for the owner after the menu";
    EXPECT_TRUE(HoldsNull(afterMiddle));
    // A left click shows no menu, and posts nothing of the kind.
    EXPECT_EQ(0, SendMessageW(window, TrayCallbackMessage, 1, WM_LBUTTONUP));
    EXPECT_FALSE(HoldsNull(TakeQueued(window)));
}

}  // namespace
