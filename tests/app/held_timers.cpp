// The timers held for the test; see held_timers.h.
#include "tests/app/held_timers.h"

#include "tests/bench/import_patch.h"

using SetTimerFunction = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
using KillTimerFunction = BOOL(WINAPI*)(HWND, UINT_PTR);

// The program calls them on this thread only.
static std::vector<TimerCall> Calls;
static SetTimerFunction SystemSetTimer = nullptr;
static KillTimerFunction SystemKillTimer = nullptr;

static UINT_PTR WINAPI RecordSetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC)
{
    Calls.push_back({false, window, id, elapse});
    return id;
}

static BOOL WINAPI RecordKillTimer(HWND window, UINT_PTR id)
{
    Calls.push_back({true, window, id, 0});
    return TRUE;
}

bool HoldTimers()
{
    Calls.clear();
    if (SystemSetTimer != nullptr)
        return true;
    SystemSetTimer = reinterpret_cast<SetTimerFunction>(
        ReplaceImport("user32.dll", "SetTimer", reinterpret_cast<void*>(RecordSetTimer)));
    SystemKillTimer = reinterpret_cast<KillTimerFunction>(
        ReplaceImport("user32.dll", "KillTimer", reinterpret_cast<void*>(RecordKillTimer)));
    return SystemSetTimer != nullptr && SystemKillTimer != nullptr;
}

void ReleaseTimers()
{
    if (SystemSetTimer != nullptr)
        ReplaceImport("user32.dll", "SetTimer", reinterpret_cast<void*>(SystemSetTimer));
    if (SystemKillTimer != nullptr)
        ReplaceImport("user32.dll", "KillTimer", reinterpret_cast<void*>(SystemKillTimer));
    SystemSetTimer = nullptr;
    SystemKillTimer = nullptr;
}

std::vector<TimerCall> TimerCalls(HWND window, UINT_PTR id)
{
    std::vector<TimerCall> calls;
    for (const TimerCall& call : Calls) {
        if (call.window == window && call.id == id)
            calls.push_back(call);
    }
    return calls;
}

bool TimerSet(HWND window, UINT_PTR id)
{
    std::vector<TimerCall> calls = TimerCalls(window, id);
    return !calls.empty() && !calls.back().kill;
}
