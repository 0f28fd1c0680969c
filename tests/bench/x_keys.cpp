// Keys held at the X server; see x_keys.h.
#include "tests/bench/x_keys.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/bench/unix_command.h"
#include "tests/bench/virel_process.h"

// The X keysym of the key a Windows virtual key names on a United States keyboard.
static std::string KeysymOf(BYTE virtualKey)
{
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return std::string(1, static_cast<char>(virtualKey - 'A' + 'a'));
    if (virtualKey >= '0' && virtualKey <= '9')
        return std::string(1, static_cast<char>(virtualKey));
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12) {
        char name[4];
        snprintf(name, sizeof name, "F%d", virtualKey - VK_F1 + 1);
        return name;
    }
    switch (virtualKey) {
    case VK_SHIFT:
    case VK_LSHIFT:
        return "Shift_L";
    case VK_RSHIFT:
        return "Shift_R";
    case VK_CONTROL:
    case VK_LCONTROL:
        return "Control_L";
    case VK_MENU:
    case VK_LMENU:
        return "Alt_L";
    case VK_RETURN:
        return "Return";
    case VK_ESCAPE:
        return "Escape";
    case VK_DOWN:
        return "Down";
    }
    return "";
}

// "--over <X window> " for window, empty for none; false when it has no X window.
static bool OverArgument(HWND window, std::string* argument)
{
    argument->clear();
    if (window == nullptr)
        return true;
    uintptr_t xWindow = reinterpret_cast<uintptr_t>(GetPropA(window, "__wine_x11_whole_window"));
    if (xWindow == 0)
        return false;
    *argument = "--over " + std::to_string(xWindow) + " ";
    return true;
}

static bool RunHelper(HWND window, const std::string& arguments)
{
    static const std::string script = UnixPathOf(JoinPath(ThisExeFolder(), L"x_keys.py"));
    std::string over, status;
    return !script.empty() && OverArgument(window, &over) &&
           RunUnixCommand("/usr/bin/python3 '" + script + "' " + over + arguments + " && echo ok", &status) &&
           status == "ok\n";
}

bool HoldKeyAtServer(HWND window, BYTE virtualKey)
{
    std::string keysym = KeysymOf(virtualKey);
    return !keysym.empty() && RunHelper(window, "down " + keysym);
}

bool RepeatKeyAtServer(HWND window, BYTE virtualKey)
{
    std::string keysym = KeysymOf(virtualKey);
    return !keysym.empty() && RunHelper(window, "repeat " + keysym);
}

bool ReleaseKeysAtServer(HWND window)
{
    return RunHelper(window, "release-all");
}
