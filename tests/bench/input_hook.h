// Test bench: records the keyboard and mouse input that reaches the desktop,
// as low-level hooks (WH_KEYBOARD_LL, WH_MOUSE_LL) see it. The hooks are
// desktop-wide, so they see what this process synthesises and what Virel.exe
// or any other process does. A thread of its own runs them and its message
// loop; tests inject and then wait, with a bound, for the events to arrive.
//
// Typical use:
//   ASSERT_TRUE(StartInputHook());              // once, e.g. in SetUpTestSuite
//   ClearRecordedInput();
//   ...something that synthesises two events...
//   ASSERT_TRUE(WaitForRecordedInput(2));
//   std::vector<RecordedInput> events = RecordedInputs();
// To show that something gave no input, do it, then SyncRecordedInput(): it
// passes a marker through the hooks and waits for it, so every event injected
// before it has been recorded by then. The marker itself is never recorded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class InputDevice { Keyboard, Mouse };

// The mouse buttons by the key codes that the mapping uses for them.
const int32_t NoMouseButton = 0;
const int32_t LeftMouseButton = 1;
const int32_t RightMouseButton = 2;
const int32_t MiddleMouseButton = 4;
const int32_t XMouseButton = 5;

struct RecordedInput {
    InputDevice device;
    UINT message;         // the hook's wParam: WM_KEYDOWN, WM_SYSKEYUP, WM_LBUTTONDOWN, ...
    bool up;              // key or button released
    bool injected;        // synthesised (LLKHF_INJECTED / LLMHF_INJECTED), not from a device
    uint32_t vkCode;      // keyboard: the virtual-key code as the hook reports it
    uint32_t scanCode;    // keyboard
    bool extended;        // keyboard: LLKHF_EXTENDED
    int32_t button;       // mouse: LeftMouseButton, RightMouseButton, MiddleMouseButton, XMouseButton
    uint32_t flags;       // the hook record's flags as they came
    ULONG_PTR extraInfo;  // dwExtraInfo given to the input call
};

// Starts the hook thread and installs both hooks; returns once they are in
// place (true) or could not be installed (false). Calling it again while
// running does nothing and returns true.
bool StartInputHook();
// Removes the hooks and ends the thread. Safe to call when not running.
void StopInputHook();
bool InputHookRunning();

// Forgets what has been recorded so far.
void ClearRecordedInput();
// Waits until at least count events have been recorded since the last clear,
// at most timeoutMs. True when they are there.
bool WaitForRecordedInput(size_t count, DWORD timeoutMs = 5000);
// Waits until done(records since the last clear) holds, at most timeoutMs;
// it is asked again each time the hooks record something. True when it held.
bool WaitForRecordedInputs(const std::function<bool(const std::vector<RecordedInput>&)>& done, DWORD timeoutMs = 5000);
// Injects a marker key-up and waits, at most timeoutMs, until the hook has
// seen it. True when it arrived: all input injected before it is recorded.
bool SyncRecordedInput(DWORD timeoutMs = 5000);
// A copy of the events recorded since the last clear, oldest first. Key and
// mouse-button events only: mouse moves and the wheel are not recorded.
std::vector<RecordedInput> RecordedInputs();

// One line for test failure messages, e.g. "key down vk=0x7C scan=0x64 ext injected".
std::string DescribeRecordedInput(const RecordedInput& input);
std::string DescribeRecordedInputs(const std::vector<RecordedInput>& inputs);
