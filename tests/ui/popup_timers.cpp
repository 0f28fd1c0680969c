// The probe popups' timer in the test's hands; see popup_timers.h.
#include "tests/ui/popup_timers.h"

#include <gtest/gtest.h>

#include <mutex>

#include "tests/bench/import_patch.h"
#include "ui/probes.h"

using SetTimerFunction = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);

static std::mutex Lock;
static std::vector<TimerRequest> Requests;
static std::vector<HWND> Fired;
static TimerAnswer Answer = TimerAnswer::Hold;
static SetTimerFunction RealSetTimer = nullptr;

static UINT_PTR WINAPI RecordTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC)
{
    std::lock_guard<std::mutex> hold(Lock);
    Requests.push_back({window, id, elapse});
    return Answer == TimerAnswer::Hold ? id : 0;
}

bool RedirectTimers(TimerAnswer answer)
{
    {
        std::lock_guard<std::mutex> hold(Lock);
        Requests.clear();
        Fired.clear();
        Answer = answer;
    }
    if (RealSetTimer != nullptr)
        return true;
    void* real = ReplaceImport("user32.dll", "SetTimer", reinterpret_cast<void*>(RecordTimer));
    RealSetTimer = reinterpret_cast<SetTimerFunction>(real);
    return real != nullptr;
}

void RestoreTimers()
{
    if (RealSetTimer == nullptr)
        return;
    ReplaceImport("user32.dll", "SetTimer", reinterpret_cast<void*>(RealSetTimer));
    RealSetTimer = nullptr;
}

std::vector<TimerRequest> TimerRequests()
{
    std::lock_guard<std::mutex> hold(Lock);
    return Requests;
}

static bool FindRequest(HWND window, TimerRequest* found)
{
    std::lock_guard<std::mutex> hold(Lock);
    for (const TimerRequest& request : Requests) {
        if (request.window == window) {
            *found = request;
            return true;
        }
    }
    return false;
}

bool FireTimer(HWND window)
{
    TimerRequest request = {};
    if (RealSetTimer == nullptr || !FindRequest(window, &request))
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
    TimerRequest request = {};
    // The popup sets its timer before it shows.
    EXPECT_TRUE(FindRequest(popup, &request)) << "the popup set no timer";
    seen.askedMs = request.elapse;
    if (whileUp)
        whileUp(popup);
    EXPECT_TRUE(SyncInput());
    seen.stoodUntilItsTimer = IsWindow(popup) && IsWindowVisible(popup);
    EXPECT_TRUE(FireTimer(popup));
    seen.endedByItsTimer = WaitGone(popup);
    return seen;
}

void HeldPopupTimers::SetUp()
{
    ProgramTest::SetUp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(RedirectTimers(TimerAnswer::Hold)) << "the program's SetTimer is not an import of the test executable";
}

void HeldPopupTimers::TearDown()
{
    RestoreTimers();
}
