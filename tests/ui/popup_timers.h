// The probe popups' timer in the test's hands. A popup sets its timer at
// WM_INITDIALOG, while a test sends its MIDI or holds its key only once it
// sees the popup: on a loaded machine the popup's time could run out before
// the input went in. The program's SetTimer and KillTimer are imports of the
// test executable (tests/bench/import_patch.h); pointed at recorders, they
// note each call, and SetTimer either sets nothing, so that the popup stays
// up until the test fires its timer, or refuses, as a system out of timers
// does. From the calls the test knows the timer in force when a popup ends.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "tests/ui/ui_fixture.h"

struct TimerRequest {
    HWND window;
    UINT_PTR id;
    UINT elapse;
};
enum class TimerAnswer { Hold, Refuse };

// Points the program's SetTimer and KillTimer at the recorders (SetTimer
// answers as told, KillTimer passes the call on) and forgets earlier calls.
// False when either is no import of the executable.
bool RedirectTimers(TimerAnswer answer);
// Puts the system's SetTimer and KillTimer back.
void RestoreTimers();
// The SetTimer requests since RedirectTimers, in order.
std::vector<TimerRequest> TimerRequests();
// The timer of window in force after every SetTimer and KillTimer so far
// (the last one set under an id and not killed since); false when none is.
bool TimerInForce(HWND window, TimerRequest* inForce);
// Fires the held timer of window: the real timer is set on the program
// thread with the shortest period, so that its message comes after all that
// the test sent, posted or typed before (see SyncInput). False when the
// window asked for no timer or none could be set.
bool FireTimer(HWND window);
// Fires the held timers of the popups still up until no probe runs: for a
// test that stopped half-way, so that the dialogs under them can end.
bool EndHeldPopups();

// One popup of a probe with its timer held.
struct HeldPopup {
    bool found = false;
    UINT askedMs = 0;                 // the period its timer first asked for
    UINT inForceMs = 0;               // the period of the timer in force when it ended (0: none)
    int timerCalls = 0;               // its SetTimer and KillTimer calls until then
    bool stoodUntilItsTimer = false;  // still up once everything the test did had been taken
    bool endedByItsTimer = false;     // gone after its timer fired
};
// Waits for the popup that owner shows, runs whileUp(popup) (reading it,
// sending input), waits until the program thread has taken all of that,
// fires the popup's timer in force and waits for the popup's end.
HeldPopup WatchHeldPopup(HWND owner, const std::function<void(HWND popup)>& whileUp);
// A popup lasts 1500 ms from when it is made: its timer set once, at that
// period, and still in force when the popup ends (a timer set again starts
// its time again); it stood until that timer and ended by it.
void ExpectItsTime(const HeldPopup& popup);

// The probe tests' fixture: the program as ProgramTest leaves it, with the
// popups' timers held for the whole test.
class HeldPopupTimers : public ProgramTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
