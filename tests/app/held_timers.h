// The main window's timers in the test's hands: the program's SetTimer and
// KillTimer (imports of the test executable, tests/bench/import_patch.h) are
// pointed at recorders, and SetTimer sets nothing, so that a timer fires
// only when a test sends its WM_TIMER. The looks at the device lists and the
// tries at the tray icon run by such timers, each a second or more apart.
#pragma once

#include <windows.h>

#include <vector>

struct TimerCall {
    bool kill;  // KillTimer, else SetTimer
    HWND window;
    UINT_PTR id;
    UINT elapse;
};

// Points both at the recorders and forgets earlier calls; false when either
// is no import of the executable.
bool HoldTimers();
// Puts the system's functions back.
void ReleaseTimers();
// The calls for timer `id` of `window` since HoldTimers.
std::vector<TimerCall> TimerCalls(HWND window, UINT_PTR id);
// True when the last of those calls set the timer (and none killed it since).
bool TimerSet(HWND window, UINT_PTR id);
