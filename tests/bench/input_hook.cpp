// Test bench: the low-level keyboard and mouse hooks and the list of what they
// saw. The hooks run on their own thread, which must keep pumping messages:
// the system calls a low-level hook through its thread's message queue and
// skips it when the thread does not answer in time, so the procedures below
// only append to the list and return.
#include "tests/bench/input_hook.h"

#include <cstdio>

// The marker's extra information: no real input carries it.
static const ULONG_PTR MarkerExtraInfo = 0x56524C4D;  // "VRLM"
// The hook tells a marker by its extra information, not by this key, so a real F24 is still
// recorded.
static const BYTE MarkerKey = VK_F24;

// Guards Records and MarkersSeen, which the hook thread writes and the tests' threads read.
// RecordChanged is woken after each new record or marker.
static SRWLOCK RecordLock = SRWLOCK_INIT;
static CONDITION_VARIABLE RecordChanged = CONDITION_VARIABLE_INIT;
static std::vector<RecordedInput> Records;
// Clearing the records does not reset this count, so a SyncRecordedInput that is waiting keeps a
// valid target.
static uint32_t MarkersSeen = 0;

// A non-null HookThread stands for the running state. No lock guards it, so starting and stopping
// must not overlap.
static HANDLE HookThread = nullptr;
static DWORD HookThreadId = 0;
static HHOOK KeyboardHook = nullptr;
static HHOOK MouseHook = nullptr;
static HANDLE HookReady = nullptr;
// Written before HookReady is set and read after the wait for it, so the event orders the two
// threads.
static bool HookInstalled = false;

static void Append(const RecordedInput& input)
{
    AcquireSRWLockExclusive(&RecordLock);
    Records.push_back(input);
    ReleaseSRWLockExclusive(&RecordLock);
    WakeAllConditionVariable(&RecordChanged);
}

// Markers are only counted, so they do not show up among the records a test compares.
static LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const KBDLLHOOKSTRUCT* hook = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if (hook->dwExtraInfo == MarkerExtraInfo) {
            AcquireSRWLockExclusive(&RecordLock);
            MarkersSeen++;
            ReleaseSRWLockExclusive(&RecordLock);
            WakeAllConditionVariable(&RecordChanged);
        } else {
            RecordedInput input = {};
            input.device = InputDevice::Keyboard;
            input.message = static_cast<UINT>(wParam);
            input.up = (hook->flags & LLKHF_UP) != 0;
            input.injected = (hook->flags & LLKHF_INJECTED) != 0;
            input.vkCode = hook->vkCode;
            input.scanCode = hook->scanCode;
            input.extended = (hook->flags & LLKHF_EXTENDED) != 0;
            input.button = NoMouseButton;
            input.flags = hook->flags;
            input.extraInfo = hook->dwExtraInfo;
            Append(input);
        }
    }
    // The event is passed on, so it still reaches the window it was meant for.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Moves and wheel turns give false and leave both outputs unset; MouseHookProc therefore does not
// record them. Both X buttons share one value.
static bool MouseButtonOf(WPARAM message, int32_t* button, bool* up)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        *button = LeftMouseButton;
        *up = false;
        return true;
    case WM_LBUTTONUP:
        *button = LeftMouseButton;
        *up = true;
        return true;
    case WM_RBUTTONDOWN:
        *button = RightMouseButton;
        *up = false;
        return true;
    case WM_RBUTTONUP:
        *button = RightMouseButton;
        *up = true;
        return true;
    case WM_MBUTTONDOWN:
        *button = MiddleMouseButton;
        *up = false;
        return true;
    case WM_MBUTTONUP:
        *button = MiddleMouseButton;
        *up = true;
        return true;
    case WM_XBUTTONDOWN:
        *button = XMouseButton;
        *up = false;
        return true;
    case WM_XBUTTONUP:
        *button = XMouseButton;
        *up = true;
        return true;
    default:
        return false;
    }
}

static LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    int32_t button;
    bool up;
    if (code == HC_ACTION && MouseButtonOf(wParam, &button, &up)) {
        const MSLLHOOKSTRUCT* hook = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        RecordedInput input = {};
        input.device = InputDevice::Mouse;
        input.message = static_cast<UINT>(wParam);
        input.up = up;
        input.injected = (hook->flags & LLMHF_INJECTED) != 0;
        input.button = button;
        input.flags = hook->flags;
        input.extraInfo = hook->dwExtraInfo;
        Append(input);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

static DWORD WINAPI HookThreadProc(LPVOID)
{
    MSG message;
    // The thread needs its message queue before the hooks can be called on it.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    HINSTANCE module = GetModuleHandleW(nullptr);
    // Thread 0 hooks the whole desktop, so input meant for other processes is seen too.
    KeyboardHook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHookProc, module, 0);
    MouseHook = SetWindowsHookExW(WH_MOUSE_LL, MouseHookProc, module, 0);
    // Both hooks are needed: if either fails, the message loop is skipped and the one that was
    // installed is removed below.
    HookInstalled = KeyboardHook != nullptr && MouseHook != nullptr;
    // Set after a failure as well, because StartInputHook waits for it without a limit.
    SetEvent(HookReady);
    if (HookInstalled) {
        // WM_QUIT gives 0 and an error gives -1; both end the loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
    }
    if (KeyboardHook != nullptr) {
        UnhookWindowsHookEx(KeyboardHook);
        KeyboardHook = nullptr;
    }
    if (MouseHook != nullptr) {
        UnhookWindowsHookEx(MouseHook);
        MouseHook = nullptr;
    }
    return 0;
}

bool StartInputHook()
{
    if (HookThread != nullptr) {
        return true;
    }
    AcquireSRWLockExclusive(&RecordLock);
    // Room set aside here, which clear() keeps, spares the hook procedures reallocations while the
    // system waits for them.
    Records.reserve(4096);
    ReleaseSRWLockExclusive(&RecordLock);
    HookReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (HookReady == nullptr) {
        return false;
    }
    HookThread = CreateThread(nullptr, 0, HookThreadProc, nullptr, 0, &HookThreadId);
    if (HookThread == nullptr) {
        CloseHandle(HookReady);
        HookReady = nullptr;
        return false;
    }
    // Answering the hooks promptly matters more than anything else this thread does.
    SetThreadPriority(HookThread, THREAD_PRIORITY_HIGHEST);
    WaitForSingleObject(HookReady, INFINITE);
    CloseHandle(HookReady);
    HookReady = nullptr;
    if (!HookInstalled) {
        // The thread is ending by itself here; this waits for it and resets the state, so that a
        // later call can try again.
        StopInputHook();
        return false;
    }
    return true;
}

void StopInputHook()
{
    if (HookThread == nullptr) {
        return;
    }
    // The thread made its message queue before it set HookReady, so the message has a queue to go
    // to. If the thread has already ended, the post fails and the wait returns at once.
    PostThreadMessageW(HookThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(HookThread, INFINITE);
    CloseHandle(HookThread);
    HookThread = nullptr;
    HookThreadId = 0;
    HookInstalled = false;
}

bool InputHookRunning()
{
    return HookThread != nullptr;
}

// Removes only what has been recorded so far. Input still on its way arrives afterwards, so call
// SyncRecordedInput first where that matters.
void ClearRecordedInput()
{
    AcquireSRWLockExclusive(&RecordLock);
    Records.clear();
    ReleaseSRWLockExclusive(&RecordLock);
}

// Waits, under RecordLock, until done() holds or the time is up.
template <typename Condition> static bool WaitUntil(Condition done, DWORD timeoutMs)
{
    // Fixed once, so that wake-ups that do not meet the condition do not prolong the wait: with
    // 1000 ms, a wake-up after 300 leaves 700.
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    AcquireSRWLockExclusive(&RecordLock);
    // Tested before the first sleep, because the input may have come before the call and its
    // wake-up would not be repeated.
    bool reached = done();
    while (!reached) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            break;
        }
        // The lock is released during the sleep, which lets the hooks append, and held again on
        // return. A wake-up alone proves nothing, hence the new test.
        SleepConditionVariableSRW(&RecordChanged, &RecordLock, static_cast<DWORD>(deadline - now), 0);
        reached = done();
    }
    ReleaseSRWLockExclusive(&RecordLock);
    return reached;
}

bool WaitForRecordedInput(size_t count, DWORD timeoutMs)
{
    return WaitUntil([count] { return Records.size() >= count; }, timeoutMs);
}

// done runs with RecordLock held and gets the live list. It must not call functions that take the
// lock, such as RecordedInputs, since an SRW lock cannot be taken twice by one thread.
bool WaitForRecordedInputs(const std::function<bool(const std::vector<RecordedInput>&)>& done, DWORD timeoutMs)
{
    return WaitUntil([&done] { return done(Records); }, timeoutMs);
}

// Sends a marker behind the input injected so far; once the hook has counted it, the input ahead
// of it has been recorded.
bool SyncRecordedInput(DWORD timeoutMs)
{
    AcquireSRWLockExclusive(&RecordLock);
    // Read before the marker is sent: read later, the count could already include it, and the wait
    // would be for one more that nobody sends.
    uint32_t expected = MarkersSeen + 1;
    ReleaseSRWLockExclusive(&RecordLock);
    // A lone key-up of a key no program uses: harmless wherever the focus is.
    keybd_event(MarkerKey, 0, KEYEVENTF_KEYUP, MarkerExtraInfo);
    // The signed difference survives a wrap of the counter. With 5 seen, 6 is expected: 5 - 6 is
    // -1 and the wait goes on, then 6 - 6 is 0 and it ends.
    return WaitUntil([expected] { return static_cast<int32_t>(MarkersSeen - expected) >= 0; }, timeoutMs);
}

// Gives a copy, so that the caller can go through it without the lock while the hooks append.
std::vector<RecordedInput> RecordedInputs()
{
    AcquireSRWLockShared(&RecordLock);
    std::vector<RecordedInput> copy = Records;
    ReleaseSRWLockShared(&RecordLock);
    return copy;
}

std::string DescribeRecordedInput(const RecordedInput& input)
{
    char text[128];
    if (input.device == InputDevice::Keyboard) {
        snprintf(text, sizeof text, "key %s vk=0x%02X scan=0x%02X%s%s", input.up ? "up" : "down",
                 static_cast<unsigned>(input.vkCode), static_cast<unsigned>(input.scanCode),
                 input.extended ? " ext" : "", input.injected ? " injected" : "");
    } else {
        // The button value is the index; values outside 0 to 5 become "?" and do not read past the
        // table.
        static const char* const names[] = {"?", "left", "right", "?", "middle", "x"};
        const char* name = input.button >= 0 && input.button <= 5 ? names[input.button] : "?";
        snprintf(text, sizeof text, "mouse %s %s%s", name, input.up ? "up" : "down", input.injected ? " injected" : "");
    }
    return text;
}

std::string DescribeRecordedInputs(const std::vector<RecordedInput>& inputs)
{
    std::string text;
    for (const RecordedInput& input : inputs) {
        text += DescribeRecordedInput(input);
        text += "\n";
    }
    return text.empty() ? "(no input)\n" : text;
}
