// The hidden main window. Its only visible part is the tray icon; it owns the
// icon and its tooltip, the two fonts the dialogs use, the tray menu's
// commands, the opening of the settings dialog, the InjectMappingMessage entry
// for other processes, the reaction to MIDI devices coming and going and to
// the computer waking from sleep, and the end of the Windows session.
#include "app/main_window.h"

#include <commctrl.h>
#include <dbt.h>

#include <cstdint>

#include "app/device_recheck.h"
#include "app/font_height.h"
#include "app/messages.h"
#include "app/program_title.h"
#include "app/startup.h"
#include "app/tray_icon.h"
#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "res/resource.h"
#include "settings/settings_file.h"
#include "ui/display_names.h"
#include "ui/settings_dialog.h"

HWND MainWindow = nullptr;
HFONT NormalFont = nullptr;
HFONT LargeFont = nullptr;
NOTIFYICONDATAW TrayIconData = {};

// The full Vista record: the same on both architectures, as it holds no pointer.
static_assert(sizeof(NONCLIENTMETRICSW) == 504);
#ifdef _WIN64
static_assert(sizeof(NOTIFYICONDATAW) == 976);
#else
static_assert(sizeof(NOTIFYICONDATAW) == 956);
#endif

// The message the shell broadcasts when the notification area is created
// anew (Explorer restarted after a crash or an update): every icon is gone by
// then, and Virel's is the user's only way to the settings and to Exit.
static UINT TaskbarCreatedMessage = 0;

// Exit's boxes run message loops of their own, in which a second Exit would
// save again and a settings dialog opened from the icon would be ended by the
// quit; and an icon added back after Exit took it away would stay behind as
// a ghost. So once Exit has begun, the icon, the menu and "TaskbarCreated"
// do nothing.
bool ExitStarted = false;

static const wchar_t* const SaveFailedText =
    L"設定を保存できませんでした。\n"
    L"Virel.dat が読み取り専用になっているか、フォルダーへの書き込みが許可されていない可能性があります。";

static const wchar_t* const SettingsKeptText = L"起動時に Virel.dat を読み取れなかったため、設定を保存しませんでした。";

static HFONT CreateMessageFont(LONG height, const wchar_t* face)
{
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0, 0, face);
}

// Only the height and the face come from the system; weight and character
// set are the program's own.
static void CreateFonts()
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = 504;
    LONG height = 0;
    const wchar_t* face = L"";
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 504, &metrics, 0)) {
        height = metrics.lfMessageFont.lfHeight;
        face = metrics.lfMessageFont.lfFaceName;
    }
    NormalFont = CreateMessageFont(height, face);
    LargeFont = CreateMessageFont(LargeFontHeight(height), face);
}

typedef BOOL(WINAPI* ChangeWindowMessageFilterExFn)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);

// Run as administrator, the window would not receive the shell's
// "TaskbarCreated", which comes from a process of lower integrity, and its
// icon would not come back after Explorer restarts. Exactly that message is
// let through. InjectMappingMessage must never be: it would let any program
// of lower integrity drive key presses into elevated windows through Virel.
// The function is missing before Windows 7, so it is looked up at run time.
static void AllowTaskbarCreated(HWND window)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr || TaskbarCreatedMessage == 0)
        return;
    ChangeWindowMessageFilterExFn allow = reinterpret_cast<ChangeWindowMessageFilterExFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "ChangeWindowMessageFilterEx")));
    if (allow != nullptr)
        allow(window, TaskbarCreatedMessage, MSGFLT_ALLOW, nullptr);
}

static void OnCreate(HWND window)
{
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    CreateFonts();
    TaskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");
    AllowTaskbarCreated(window);
    AddTrayIcon(window);
    BuildKeyNames();
}

// Ending this way does not write the settings file: only Exit and the end
// of the Windows session do.
static void OnDestroy()
{
    DeleteObject(NormalFont);
    NormalFont = nullptr;
    DeleteObject(LargeFont);
    LargeFont = nullptr;
    Shell_NotifyIconW(NIM_DELETE, &TrayIconData);
    PostQuitMessage(0);
}

enum LeavingSave { SettingsKept, SettingsSaved, SettingsNotSaved };

// The settings as the program leaves them. A settings file that could not be
// read at start-up still holds the user's settings, which the factory
// mapping in use would replace: it is left as it is.
static LeavingSave SaveOnLeaving()
{
    if (SettingsFileUnreadable)
        return SettingsKept;
    return SaveSettings() ? SettingsSaved : SettingsNotSaved;
}

// The window and the fonts stay: the message loop ends on the quit message
// and shutdown follows.
static void OnExit(HWND window)
{
    ExitStarted = true;
    LeavingSave saved = SaveOnLeaving();
    if (saved == SettingsKept)
        MessageBoxW(window, SettingsKeptText, ProgramTitle, MB_ICONERROR);
    else if (saved == SettingsNotSaved)
        MessageBoxW(window, SaveFailedText, ProgramTitle, MB_ICONERROR);
    Shell_NotifyIconW(NIM_DELETE, &TrayIconData);
    PostQuitMessage(0);
}

// Windows shuts down or the user signs out: a tray program is rarely left
// through Exit, so what was confirmed since start-up is written as Exit
// writes it. No box: the session is ending, and Windows may end the process
// as soon as this returns. Exit, once begun, has saved already.
static void OnSessionEnd()
{
    if (!ExitStarted)
        SaveOnLeaving();
}

static void OnCommand(HWND window, WPARAM wParam)
{
    if (ExitStarted)
        return;
    switch (LOWORD(wParam)) {
    case IDM_EXIT:
        OnExit(window);
        break;
    case IDM_KEY_SETTINGS:
        SendMessageW(window, TrayCallbackMessage, 0, WM_LBUTTONDOWN);
        break;
    }
}

static void OnTrayClick(HWND window, LPARAM mouseMessage)
{
    if (ExitStarted)
        return;
    if (mouseMessage == WM_LBUTTONDOWN) {
        if (SettingsWindow != nullptr) {
            SetForegroundWindow(SettingsWindow);
            return;
        }
        // Modal: returns when the settings dialog ends. DialogKind is SettingsDialogKind here.
        DialogBoxParamW(AppInstance, MAKEINTRESOURCEW(IDD_SETTINGS), window, DialogProc, 0);
        return;
    }
    if (mouseMessage == WM_RBUTTONDOWN || mouseMessage == WM_MBUTTONDOWN) {
        POINT cursor = {};
        GetCursorPos(&cursor);
        // The menu closes when the user clicks elsewhere only if its owner is
        // in the foreground.
        SetForegroundWindow(window);
        if (SettingsWindow != nullptr)
            SetForegroundWindow(SettingsWindow);
        TrackPopupMenu(TrayMenu, TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
        // A menu of the notification area may otherwise close at once the
        // next time it is shown ("TrackPopupMenu", Remarks).
        PostMessageW(window, WM_NULL, 0, 0);
    }
}

// Another process may post any values. On 64-bit Windows wParam and lParam
// are wider than a MessageIndex and a state: a value that does not fit must
// not wrap around onto a real entry or onto "on".
static void OnInjectMappingMessage(WPARAM wParam, LPARAM lParam)
{
    uint32_t index = wParam < MessageCount ? static_cast<uint32_t>(wParam) : UINT32_MAX;
    int32_t state = lParam == 1 ? 1 : 0;
    ApplyMapping(index, state);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A registered message has no constant to switch on; 0 means it could not be registered.
    if (message == TaskbarCreatedMessage && message != 0) {
        AddTrayIconAgain(window);
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_COMMAND:
        OnCommand(window, wParam);
        return 0;
    case WM_DEVICECHANGE:
        if (wParam == DBT_DEVNODES_CHANGED)
            OnDevicesChanged(window);
        return 0;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMRESUMEAUTOMATIC)
            OnResumedFromSleep(window);
        return TRUE;
    case WM_TIMER:
        if (wParam == DeviceRecheckTimer)
            OnDeviceRecheckTimer(window);
        else if (wParam == TrayRetryTimer)
            OnTrayRetryTimer(window);
        return 0;
    case DeviceErrorMessage:
        ShowReportedDeviceError(window);
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam)
            OnSessionEnd();
        return 0;
    case TrayCallbackMessage:
        OnTrayClick(window, lParam);
        return 0;
    case InjectMappingMessage:
        OnInjectMappingMessage(wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
