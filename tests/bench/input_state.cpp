// The keyboard, mouse and pointer state of the desktop; see input_state.h.
#include "tests/bench/input_state.h"

#include <cstdio>
#include <vector>

#include "tests/bench/input_hook.h"

// Finds the keys and buttons held down by polling GetAsyncKeyState, sends the matching up events,
// and polls again until none shows down. Chords are checked differently: they are injected as four
// key events, and the records of the low-level hooks decide whether they arrived in one piece. The
// hook is started for that when needed, and stopped afterwards only if it was not running before.
static std::vector<int> HeldKeys()
{
    std::vector<int> held;
    for (int vk = 1; vk < 256; vk++) {
        // VK_SHIFT, VK_CONTROL and VK_MENU follow their left and right keys.
        if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)
            continue;
        if (GetAsyncKeyState(vk) & 0x8000)
            held.push_back(vk);
    }
    return held;
}

std::string HeldInputNames()
{
    std::string names;
    for (int vk : HeldKeys()) {
        char name[16];
        snprintf(name, sizeof name, "VK 0x%02X", vk);
        names += names.empty() ? name : std::string(", ") + name;
    }
    return names;
}

// Sends the up event that fits vk. Mouse buttons have virtual-key codes too but go through
// mouse_event; the two X buttons share one flag and are told apart by the data argument.
static void Release(int vk)
{
    switch (vk) {
    case VK_LBUTTON:
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        break;
    case VK_RBUTTON:
        mouse_event(MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
        break;
    case VK_MBUTTON:
        mouse_event(MOUSEEVENTF_MIDDLEUP, 0, 0, 0, 0);
        break;
    case VK_XBUTTON1:
    case VK_XBUTTON2:
        mouse_event(MOUSEEVENTF_XUP, 0, 0, vk == VK_XBUTTON1 ? XBUTTON1 : XBUTTON2, 0);
        break;
    default:
        keybd_event(static_cast<BYTE>(vk), static_cast<BYTE>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)), KEYEVENTF_KEYUP, 0);
    }
}

bool ReleaseHeldInput()
{
    std::vector<int> held = HeldKeys();
    if (held.empty())
        return true;
    for (int vk : held)
        Release(vk);
    DWORD start = GetTickCount();
    while (!HeldKeys().empty()) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        if (GetTickCount() - start > 5000)
            return false;
        Sleep(1);
    }
    return true;
}

void ParkPointer()
{
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
}

// The hooks may report the left or right code of a modifier, so VK_MENU has to match a recorded
// 0xA4 (VK_LMENU) as well.
static bool SameKey(uint32_t recorded, BYTE vk)
{
    switch (vk) {
    case VK_MENU:
        return recorded == VK_MENU || recorded == VK_LMENU || recorded == VK_RMENU;
    case VK_CONTROL:
        return recorded == VK_CONTROL || recorded == VK_LCONTROL || recorded == VK_RCONTROL;
    case VK_SHIFT:
        return recorded == VK_SHIFT || recorded == VK_LSHIFT || recorded == VK_RSHIFT;
    default:
        return recorded == vk;
    }
}

static void KeyEvent(BYTE vk, DWORD flags)
{
    keybd_event(vk, static_cast<BYTE>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)), flags, 0);
}

// Whether key went down while modifier was held, in what the hooks recorded.
static bool ArrivedWhole(const std::vector<RecordedInput>& inputs, size_t from, BYTE modifier, BYTE key)
{
    bool modifierDown = false;
    for (size_t i = from; i < inputs.size(); i++) {
        const RecordedInput& input = inputs[i];
        if (input.device != InputDevice::Keyboard)
            continue;
        // Follows the modifier down and up, so a release that comes before the key's down event
        // makes the answer false. The first down of the key decides.
        if (SameKey(input.vkCode, modifier))
            modifierDown = !input.up;
        else if (SameKey(input.vkCode, key) && !input.up)
            return modifierDown;
    }
    return false;
}

bool PressChord(BYTE modifier, BYTE key)
{
    bool hookWasRunning = InputHookRunning();
    if (!StartInputHook())
        return false;
    bool whole = false;
    for (int attempt = 0; attempt < 3 && !whole; attempt++) {
        if (!SyncRecordedInput())
            break;
        // Earlier records are kept, not cleared: with 5 of them, the search starts at index 5,
        // past any previous attempt.
        size_t from = RecordedInputs().size();
        KeyEvent(modifier, 0);
        KeyEvent(key, 0);
        KeyEvent(key, KEYEVENTF_KEYUP);
        KeyEvent(modifier, KEYEVENTF_KEYUP);
        if (!SyncRecordedInput())
            break;
        whole = ArrivedWhole(RecordedInputs(), from, modifier, key);
        if (!whole)
            printf("input: VK 0x%02X went down without VK 0x%02X held (the X11 driver released it); again\n", key,
                   modifier);
    }
    if (!hookWasRunning)
        StopInputHook();
    return whole;
}
