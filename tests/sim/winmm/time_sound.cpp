// Timers and sounds of the simulated winmm.dll, for the Wine components that
// reach winmm once the simulator has replaced it (shlwapi's PlaySound wrapper,
// timing helpers). The machine it simulates has no sound output device: sound
// requests fail as they do on such a machine, and stopping a sound succeeds.
#define _WINMM_
#include <windows.h>
#include <mmsystem.h>

// Provides winmm timing on top of the system tick count and the default timer queue, and answers
// sound requests as a machine without wave devices. timeSetEvent claims a slot in a fixed table,
// and the queue hands that slot to TimerFired on a pool thread, until timeKillEvent looks up the
// id and deletes the timer. One lock guards the table and the id counter; the sound calls share no
// state.
DWORD WINAPI timeGetTime()
{
    return GetTickCount();
}

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT size)
{
    if (caps == nullptr || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

// No resolution is changed or remembered; only a zero period is refused.
MMRESULT WINAPI timeBeginPeriod(UINT period)
{
    return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT period)
{
    return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

struct TimerEvent {
    HANDLE timer;
    // Zero marks a free slot.
    UINT id;
    // Holds an event handle instead of a function when flags ask for an event to be set or pulsed.
    LPTIMECALLBACK callback;
    DWORD_PTR user;
    UINT flags;
};

const int MaxTimers = 64;
static TimerEvent Timers[MaxTimers];
static UINT NextTimerId = 0;
static SRWLOCK TimersLock = SRWLOCK_INIT;

static void CALLBACK TimerFired(PVOID parameter, BOOLEAN)
{
    TimerEvent* event = static_cast<TimerEvent*>(parameter);
    // TIME_CALLBACK_FUNCTION is zero, so a plain function callback is what remains when neither
    // event bit is set.
    UINT kind = event->flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE);
    if (kind == TIME_CALLBACK_EVENT_SET)
        SetEvent(reinterpret_cast<HANDLE>(event->callback));
    else if (kind == TIME_CALLBACK_EVENT_PULSE)
        PulseEvent(reinterpret_cast<HANDLE>(event->callback));
    else
        event->callback(event->id, 0, event->user, 0, 0);
}

MMRESULT WINAPI timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    if (callback == nullptr)
        return 0;
    AcquireSRWLockExclusive(&TimersLock);
    TimerEvent* event = nullptr;
    for (TimerEvent& slot : Timers) {
        if (slot.id == 0) {
            event = &slot;
            break;
        }
    }
    UINT id = 0;
    if (event != nullptr) {
        // Ids come from a counter and not from the slot position, so a reused slot gets a new id.
        // The slot is filled before the timer exists because a short delay can fire before this
        // function returns.
        id = ++NextTimerId;
        *event = {nullptr, id, callback, user, flags};
        // A period of zero makes the queue fire once; a periodic timer with delay 20 fires after
        // 20 ms and then every 20 ms.
        DWORD period = (flags & TIME_PERIODIC) ? delay : 0;
        if (!CreateTimerQueueTimer(&event->timer, nullptr, TimerFired, event, delay, period, WT_EXECUTEDEFAULT)) {
            *event = {};
            id = 0;
        }
    }
    ReleaseSRWLockExclusive(&TimersLock);
    return id;
}

MMRESULT WINAPI timeKillEvent(UINT id)
{
    if (id == 0)
        return MMSYSERR_INVALPARAM;
    AcquireSRWLockExclusive(&TimersLock);
    HANDLE timer = nullptr;
    for (TimerEvent& slot : Timers) {
        if (slot.id == id) {
            timer = slot.timer;
            slot.id = 0;
        }
    }
    // The lock is released before the wait below, otherwise a callback that sets or kills a timer
    // would block on it while this thread waits for that callback.
    ReleaseSRWLockExclusive(&TimersLock);
    if (timer == nullptr)
        return MMSYSERR_INVALPARAM;
    // INVALID_HANDLE_VALUE makes the call wait for running callbacks, so none is still using the
    // caller's data after the return.
    DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
    return TIMERR_NOERROR;
}

UINT WINAPI waveOutGetNumDevs()
{
    return 0;
}

UINT WINAPI waveInGetNumDevs()
{
    return 0;
}

// Only a request to stop can succeed without an output device.
static BOOL PlayRequest(const void* sound, DWORD flags)
{
    // A null sound succeeds whatever the flags, and SND_PURGE succeeds even with a sound named.
    return sound == nullptr || (flags & SND_PURGE) != 0;
}

BOOL WINAPI PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags)
{
    return PlayRequest(sound, flags);
}

BOOL WINAPI PlaySoundA(LPCSTR sound, HMODULE, DWORD flags)
{
    return PlayRequest(sound, flags);
}

BOOL WINAPI sndPlaySoundW(LPCWSTR sound, UINT flags)
{
    return PlayRequest(sound, flags);
}

BOOL WINAPI sndPlaySoundA(LPCSTR sound, UINT flags)
{
    return PlayRequest(sound, flags);
}
