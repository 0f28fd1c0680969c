// Screenshots of the dialogs, the popups, the error box, the tray icon with its
// menu and its tooltip for the documentation. Disabled in the regular run since it writes into the
// source tree; tools/screenshots.sh runs it with VIREL_SCREENSHOT_DIR set to
// docs/. Each picture is the X screen (ImageMagick's import) cut to the window.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "app/messages.h"
#include "app/startup.h"
#include "midi/midi_ports.h"
#include "tests/bench/sim_control.h"
#include "res/resource.h"
#include "tests/bench/unix_command.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"
#include "tests/ui/popup_timers.h"
#include "tests/ui/ui_fixture.h"
#include "ui/key_change_dialog.h"
#include "ui/probes.h"
#include "ui/settings_dialog.h"

namespace {

std::string OutputFolder()
{
    const char* folder = std::getenv("VIREL_SCREENSHOT_DIR");
    return folder != nullptr ? folder : "";
}

bool Shoot(const RECT& rect, const char* name)
{
    return ShootScreen(OutputFolder() + "/" + name + ".png", &rect);
}

bool ShootWindow(HWND window, const char* name)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sync(window);
    Sleep(300);  // let the X server finish drawing before the picture is taken
    RECT rect = {};
    GetWindowRect(window, &rect);
    return Shoot(rect, name);
}

// Wine's notification area on a display without an X tray: its own window,
// "Wine System Tray", in explorer's process, with one child per icon.
HWND TrayWindow()
{
    HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    return tray != nullptr && IsWindowVisible(tray) ? tray : nullptr;
}

HWND FirstTrayIcon(HWND tray)
{
    return FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr);
}

// The tray's tooltip, shown by explorer while the pointer rests on the icon.
HWND WaitForTrayTooltip(HWND tray)
{
    DWORD explorer = 0;
    GetWindowThreadProcessId(tray, &explorer);
    WindowQuery query;
    query.className = L"tooltips_class32";
    query.processId = explorer;
    return WaitForTopWindow(query, 10000);
}

// Rests the pointer on the icon until its tooltip shows, then shoots the
// tooltip alone: its text is what Windows shows alike, where the tray strip
// around it is Wine's own; the pointer goes back to the corner.
void ShootTrayTooltip(HWND tray, const char* name)
{
    RECT icon = {};
    GetWindowRect(FirstTrayIcon(tray), &icon);
    SetCursorPos(icon.left + 2, icon.top + 2);
    Sleep(100);
    SetCursorPos((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
    HWND tip = WaitForTrayTooltip(tray);
    ASSERT_NE(tip, nullptr) << name;
    Sleep(500);  // the tooltip fades in
    RECT tipRect = {};
    GetWindowRect(tip, &tipRect);
    EXPECT_TRUE(Shoot(tipRect, name));
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    WindowQuery query;
    query.className = L"tooltips_class32";
    GetWindowThreadProcessId(tray, &query.processId);
    EXPECT_TRUE(WaitForNoTopWindow(query, 10000)) << name;
}

// A plain stretch of desktop in the top left corner, where Wine puts its
// notification area: the bare X screen is black. Made before the program
// starts, so that every window comes above it.
HWND MakeBackdrop()
{
    WNDCLASSW backdropClass = {};
    backdropClass.lpfnWndProc = DefWindowProcW;
    backdropClass.hInstance = GetModuleHandleW(nullptr);
    backdropClass.hbrBackground = CreateSolidBrush(RGB(58, 110, 165));
    backdropClass.lpszClassName = L"ScreenshotBackdrop";
    RegisterClassW(&backdropClass);
    HWND backdrop = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"ScreenshotBackdrop", L"", WS_POPUP, 0, 0,
                                    900, 160, nullptr, nullptr, backdropClass.hInstance, nullptr);
    ShowWindow(backdrop, SW_SHOWNOACTIVATE);
    UpdateWindow(backdrop);
    return backdrop;
}

// Shoots the first popup that owner shows while it is up: its timer is held
// (tests/ui/popup_timers.h), so the picture is taken however long it takes.
void ShootPopup(HWND owner, const char* name)
{
    HeldPopup popup = WatchHeldPopup(owner, [&](HWND window) { EXPECT_TRUE(ShootWindow(window, name)); });
    ASSERT_TRUE(popup.found) << name;
    EXPECT_TRUE(popup.stoodUntilItsTimer) << name;
    EXPECT_TRUE(popup.endedByItsTimer) << name;
}

TEST(DISABLED_Screenshots, Take)
{
    ASSERT_FALSE(OutputFolder().empty()) << "set VIREL_SCREENSHOT_DIR";
    HWND backdrop = MakeBackdrop();
    ASSERT_NE(StartProgramOnce(), nullptr);
    ResetProgramState();
    // Devices as a user might have them.
    UseDevices({"USB MIDI Keyboard", "Foot Controller"}, {"Microsoft GS Wavetable Synth", "USB MIDI Keyboard"}, 0);

    ASSERT_TRUE(RedirectTimers(TimerAnswer::Hold));
    ASSERT_TRUE(RunSettingsDialog([](HWND dialog) {
        EXPECT_TRUE(ShootWindow(dialog, "settings-controllers"));

        // The message probe with nothing sent: both of its popups in turn.
        PostCommand(dialog, IDC_PROBE_MESSAGE);
        ShootPopup(dialog, "probe-message-running");
        ShootPopup(dialog, "probe-message-nothing-found");
        EXPECT_TRUE(EndHeldPopups());

        HWND keyChange = OpenKeyChangeDialog(dialog);
        ASSERT_NE(keyChange, nullptr);
        EXPECT_TRUE(ShootWindow(keyChange, "key-change"));

        // The key probe with nothing held, the same.
        PostCommand(keyChange, IDC_PROBE_KEY);
        ShootPopup(keyChange, "probe-key-running");
        ShootPopup(keyChange, "probe-key-nothing-found");
        EXPECT_TRUE(EndHeldPopups());
        PostCommand(keyChange, IDC_CANCEL_BUTTON);
        WaitGone(keyChange);
        PressCloseBox(dialog);
    }));
    RestoreTimers();

    SelectedMessage = 200;
    ASSERT_TRUE(RunSettingsDialog([](HWND dialog) {
        EXPECT_TRUE(ShootWindow(dialog, "settings-notes"));
        PressCloseBox(dialog);
    }));

    // The MIDI IN error box, as start-up and OK show it.
    std::thread errorShot([] {
        HWND box = WaitForDialog(ProgramCaption);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(ShootWindow(box, "error-box"));
        PostClose(box);
    });
    ShowDeviceError(MainWindow);
    errorShot.join();

    // The tray icon with its tooltip for an input that opened. The tooltip
    // of a failed input is one line of some 800 pixels, which a phone's
    // screen shrinks past reading: the guide gives its text instead.
    HWND tray = TrayWindow();
    ASSERT_NE(tray, nullptr) << "no Wine System Tray window";
    ASSERT_NE(FirstTrayIcon(tray), nullptr);
    ShootTrayTooltip(tray, "tray-tooltip-ok");

    // The icon with its menu, as a right click on the icon opens it. Wine
    // makes the menu window too narrow for the first item and cuts it at
    // the right edge; the picture is taken from the same menu drawn with
    // room to spare, its first item followed by ideographic spaces, which
    // draw nothing, and the item's own text is put back afterwards.
    wchar_t itemText[64] = {};
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STRING;
    item.dwTypeData = itemText;
    item.cch = 64;
    ASSERT_TRUE(GetMenuItemInfoW(TrayMenu, 0, TRUE, &item));
    std::wstring original = itemText;
    std::wstring roomy = original + L"\u3000\u3000";
    item.dwTypeData = &roomy[0];
    ASSERT_TRUE(SetMenuItemInfoW(TrayMenu, 0, TRUE, &item));
    // The menu opens above the pointer, which rests just below the tray
    // window, to the right of the icon, so that the menu hides neither.
    RECT icon = {};
    RECT trayArea = {};
    GetWindowRect(FirstTrayIcon(tray), &icon);
    GetWindowRect(tray, &trayArea);
    SetCursorPos(icon.right + 4, trayArea.bottom + 60);
    std::thread menuShot([] {
        WindowQuery query;
        query.className = L"#32768";
        query.processId = GetCurrentProcessId();
        HWND menu = WaitForTopWindow(query);
        ASSERT_NE(menu, nullptr);
        RedrawWindow(menu, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        Sleep(300);
        // The menu alone, as Windows draws it too (tools/screenshots.sh
        // enlarges it, since two short items make a small picture).
        RECT menuRect = {};
        GetWindowRect(menu, &menuRect);
        EXPECT_TRUE(Shoot(menuRect, "tray-menu"));
        PostMessageW(MainWindow, WM_CANCELMODE, 0, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    SendMessageW(MainWindow, TrayCallbackMessage, 1, WM_RBUTTONDOWN);
    menuShot.join();
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    item.dwTypeData = &original[0];
    EXPECT_TRUE(SetMenuItemInfoW(TrayMenu, 0, TRUE, &item));
    DestroyWindow(backdrop);
}

}  // namespace
