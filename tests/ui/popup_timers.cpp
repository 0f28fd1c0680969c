// The probe popups' timer in the test's hands; see popup_timers.h.
#include "tests/ui/popup_timers.h"

#include <gtest/gtest.h>

#include <mutex>

#include "tests/bench/import_patch.h"
#include "ui/probes.h"

using SetTimerFunction = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
using KillTimerFunction = BOOL(WINAPI*)(HWND, UINT_PTR);

// One SetTimer (kill false) or KillTimer call.
struct TimerCall {
    TimerRequest request;
    bool kill;
};

static std::mutex Lock;
static std::vector<TimerCall> Calls;
static std::vector<HWND> Fired;
static TimerAnswer Answer = TimerAnswer::Hold;
static SetTimerFunction RealSetTimer = nullptr;
static KillTimerFunction RealKillTimer = nullptr;

static UINT_PTR WINAPI RecordTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC)
{
    std::lock_guard<std::mutex> hold(Lock);
    Calls.push_back({{window, id, elapse}, false});
    return Answer == TimerAnswer::Hold ? id : 0;
}

// The real timer is killed too: the one FireTimer set, and the test bench's own.
static BOOL WINAPI RecordKill(HWND window, UINT_PTR id)
{
    {
        std::lock_guard<std::mutex> hold(Lock);
        Calls.push_back({{window, id, 0}, true});
    }
    return RealKillTimer(window, id);
}

bool RedirectTimers(TimerAnswer answer)
{
    {
        std::lock_guard<std::mutex> hold(Lock);
        Calls.clear();
        Fired.clear();
        Answer = answer;
    }
    if (RealSetTimer != nullptr)
        return true;
    void* realKill = ReplaceImport("user32.dll", "KillTimer", reinterpret_cast<void*>(RecordKill));
    RealKillTimer = reinterpret_cast<KillTimerFunction>(realKill);
    void* real = ReplaceImport("user32.dll", "SetTimer", reinterpret_cast<void*>(RecordTimer));
    RealSetTimer = reinterpret_cast<SetTimerFunction>(real);
    return real != nullptr && realKill != nullptr;
}

void RestoreTimers()
{
    if (RealSetTimer != nullptr)
        ReplaceImport("user32.dll", "SetTimer", reinterpret_cast<void*>(RealSetTimer));
    if (RealKillTimer != nullptr)
        ReplaceImport("user32.dll", "KillTimer", reinterpret_cast<void*>(RealKillTimer));
    RealSetTimer = nullptr;
    RealKillTimer = nullptr;
}

std::vector<TimerRequest> TimerRequests()
{
    std::lock_guard<std::mutex> hold(Lock);
    std::vector<TimerRequest> requests;
    for (const TimerCall& call : Calls) {
        if (!call.kill)
            requests.push_back(call.request);
    }
    return requests;
}

static std::vector<TimerCall> CallsOn(HWND window)
{
    std::lock_guard<std::mutex> hold(Lock);
    std::vector<TimerCall> calls;
    for (const TimerCall& call : Calls) {
        if (call.request.window == window)
            calls.push_back(call);
    }
    return calls;
}

bool TimerInForce(HWND window, TimerRequest* inForce)
{
    std::vector<TimerRequest> set;
    for (const TimerCall& call : CallsOn(window)) {
        // A timer set again under its id replaces it; a kill ends it.
        for (size_t i = 0; i < set.size(); i++) {
            if (set[i].id == call.request.id)
                set.erase(set.begin() + static_cast<std::ptrdiff_t>(i--));
        }
        if (!call.kill)
            set.push_back(call.request);
    }
    if (set.empty())
        return false;
    *inForce = set.back();
    return true;
}

bool FireTimer(HWND window)
{
    TimerRequest request = {};
    if (RealSetTimer == nullptr || !TimerInForce(window, &request))
        return false;
    {
        std::lock_guard<std::mutex> hold(Lock);
        Fired.push_back(window);
    }
    bool set = false;
    return OnProgramThread([&] { set = RealSetTimer(window, request.id, USER_TIMER_MINIMUM, nullptr) != 0; }) && set;
}

bool EndHeldPopups()
{
    return WaitUntil([] {
        for (const TimerRequest& request : TimerRequests()) {
            bool fired = false;
            {
                std::lock_guard<std::mutex> hold(Lock);
                for (HWND window : Fired)
                    fired = fired || window == request.window;
            }
            if (!fired && IsWindow(request.window))
                FireTimer(request.window);
        }
        return ProbeMode == 0;
    });
}

HeldPopup WatchHeldPopup(HWND owner, const std::function<void(HWND popup)>& whileUp)
{
    HeldPopup seen;
    HWND popup = WaitForPopup(owner);
    if (popup == nullptr)
        return seen;
    seen.found = true;
    // The popup sets its timer before it shows.
    std::vector<TimerCall> first = CallsOn(popup);
    EXPECT_TRUE(!first.empty() && !first.front().kill) << "the popup set no timer";
    if (!first.empty())
        seen.askedMs = first.front().request.elapse;
    if (whileUp)
        whileUp(popup);
    EXPECT_TRUE(SyncInput());
    seen.stoodUntilItsTimer = IsWindow(popup) && IsWindowVisible(popup);
    // The popup ends now: what it did to its timer until here decides its time.
    TimerRequest inForce = {};
    if (TimerInForce(popup, &inForce))
        seen.inForceMs = inForce.elapse;
    seen.timerCalls = static_cast<int>(CallsOn(popup).size());
    EXPECT_TRUE(FireTimer(popup));
    seen.endedByItsTimer = WaitGone(popup);
    return seen;
}

void ExpectItsTime(const HeldPopup& popup)
{
    EXPECT_EQ(popup.askedMs, 1500u) << "a popup lasts 1500 ms";
    EXPECT_EQ(popup.inForceMs, 1500u) << "the timer in force when the popup ended";
    EXPECT_EQ(popup.timerCalls, 1) << "the popup set its timer once (set again, it starts its time again)";
    EXPECT_TRUE(popup.stoodUntilItsTimer) << "the popup ended before its time";
    EXPECT_TRUE(popup.endedByItsTimer);
}

void HeldPopupTimers::SetUp()
{
    ProgramTest::SetUp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(RedirectTimers(TimerAnswer::Hold))
        << "the program's SetTimer or KillTimer is not an import of the test executable";
}

void HeldPopupTimers::TearDown()
{
    RestoreTimers();
}
