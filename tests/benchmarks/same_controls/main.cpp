// The same-controls peer's start-up, in plain Win32 code: what a tray
// program with Virel's dialogs cannot do without. Common Controls 6 come
// through the manifest; then the icons, a hidden main window whose WM_CREATE
// initialises the common controls, makes the dialogs' fonts from the
// system's message font and adds the tray icon, and the settings dialog,
// opened from the message loop as a click on the icon opens it. Virel's own
// work (its guard, tray menu, MIDI library, settings file, ports) is not
// here: that is what the start-up ratio shows.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>

#include "same_controls.h"
#include "same_controls_resource.h"

HINSTANCE PeerInstance = nullptr;
HICON PeerIcon = nullptr;
HFONT PeerFont = nullptr;
wchar_t PeerKeyNames[256][32];

static HFONT LargeFont = nullptr;
static HWND SettingsDialog = nullptr;
static NOTIFYICONDATAW TrayIcon = {};

static HFONT MessageFont(LONG height, const wchar_t* face)
{
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0, 0, face);
}

// Names of the same kind as Virel's key names, which it also builds at start-up.
static void BuildKeyNames()
{
    for (int code = 0; code < 256; code++) {
        if (code == 0)
            wcscpy(PeerKeyNames[code], L"0. アサインなし");
        else
            swprintf(PeerKeyNames[code], 32, L"%d. ( Key %d )", code, code);
    }
}

static void OnCreate(HWND window)
{
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    PeerFont = MessageFont(metrics.lfMessageFont.lfHeight, metrics.lfMessageFont.lfFaceName);
    LargeFont = MessageFont(metrics.lfMessageFont.lfHeight * 13 / 10, metrics.lfMessageFont.lfFaceName);
    TrayIcon.cbSize = sizeof TrayIcon;
    TrayIcon.hWnd = window;
    TrayIcon.uID = 1;
    TrayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayIcon.uCallbackMessage = PeerTrayMessage;
    TrayIcon.hIcon = PeerIcon;
    Shell_NotifyIconW(NIM_ADD, &TrayIcon);
    BuildKeyNames();
}

static LRESULT CALLBACK PeerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == PeerExitCommand) {
            Shell_NotifyIconW(NIM_DELETE, &TrayIcon);
            PostQuitMessage(0);
        }
        return 0;
    case PeerTrayMessage:
        if (lParam == WM_LBUTTONDOWN && SettingsDialog == nullptr) {
            SettingsDialog = window;  // any value: one dialog at a time
            DialogBoxParamW(PeerInstance, MAKEINTRESOURCEW(PEER_DIALOG), window, PeerSettingsProc, 0);
            SettingsDialog = nullptr;
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    PeerInstance = instance;
    PeerIcon = LoadIconW(instance, MAKEINTRESOURCEW(PEER_ICON));
    HICON smallIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(PEER_ICON), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = PeerWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = PeerIcon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    windowClass.lpszClassName = PeerWindowClass;
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, PeerWindowClass, PeerWindowClass, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_HIDE);
    UpdateWindow(window);
    PostMessageW(window, PeerTrayMessage, 0, WM_LBUTTONDOWN);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(PeerFont);
    DeleteObject(LargeFont);
    return 0;
}
