// The process from start to end: the single-instance guard, the start-up
// sequence that builds the hidden main window and brings the mapping and the
// MIDI devices into service, the message loop and the ordered shutdown. Also
// the MIDI IN error box that start-up, the tray window and the settings
// dialog share.
#include "app/startup.h"

#include "app/device_recheck.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/program_title.h"
#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "midi/device_choice.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "res/resource.h"
#include "settings/settings_file.h"
#include "ui/probes.h"
#include "ui/settings_dialog.h"

HINSTANCE AppInstance = nullptr;
HICON AppIcon = nullptr;
HICON SmallIcon = nullptr;
HMENU TrayMenu = nullptr;

static HANDLE Guard = nullptr;

void ShowDeviceError(HWND owner)
{
    MessageBoxW(owner,
                L"MIDI IN デバイスを設定できませんでした。\n"
                L"デバイスが存在しないか、他のアプリケーションがすでに使用している可能性があります。",
                ProgramTitle, MB_ICONERROR);
}

// A Virel.dat that is there but could not be read still holds the user's
// settings: the user hears of it before changing the factory mapping in use,
// not only at Exit, which leaves the file as it is.
void ShowSettingsUnreadable(HWND owner)
{
    MessageBoxW(owner,
                L"Virel.dat を読み取れませんでした。初期設定の割り当てで起動します。"
                L"終了しても Virel.dat は書き換えません。",
                ProgramTitle, MB_ICONWARNING);
}

// The Exit item carries the system's close bitmap and is the default item,
// which the menu draws in bold.
static void DecorateTrayMenu()
{
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_BITMAP;
    item.hbmpItem = HBMMENU_POPUP_CLOSE;
    SetMenuItemInfoW(TrayMenu, IDM_EXIT, FALSE, &item);
    SetMenuDefaultItem(TrayMenu, IDM_EXIT, FALSE);
}

static bool RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = 0;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = AppIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    windowClass.lpszClassName = ProgramTitle;
    windowClass.hIconSm = SmallIcon;
    return RegisterClassExW(&windowClass) != 0;
}

// Each failing step gives up at once: the process then ends with code 0 and
// shows nothing, since there is no window yet to speak for it.
HWND InitializeApplication(HINSTANCE instance)
{
    AppInstance = instance;

    AppIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    if (AppIcon == nullptr)
        return nullptr;
    SmallIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    if (SmallIcon == nullptr)
        return nullptr;
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_TRAYMENU));
    if (menu == nullptr)
        return nullptr;
    TrayMenu = GetSubMenu(menu, 0);
    DecorateTrayMenu();

    if (!RegisterMainWindowClass(instance))
        return nullptr;
    // WM_CREATE builds the fonts, adds the tray icon and fills the key names.
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, ProgramTitle, ProgramTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return nullptr;
    MainWindow = window;
    ShowWindow(window, SW_HIDE);
    UpdateWindow(window);

    SelectedMessage = 0;
    SettingsWindow = nullptr;
    ProbeMode = NoProbe;
    MappingEnabled = 1;
    DialogKind = SettingsDialogKind;

    ClearMappingTables();
    LoadWinRtMidi();
    LoadSettings();

    // The boxes run message loops of their own, in which a device change, or
    // the settings dialog opened from the icon, can open an input and commit
    // its index. So start-up's outcome (a failed input: none held, device 0
    // committed) is settled before any box, and what a box's loop does then
    // stands.
    if (!OpenCommittedDevices())
        ShowDeviceError(window);
    if (SettingsFileUnreadable)
        ShowSettingsUnreadable(window);
    return window;
}

int RunMessageLoop(HWND mainWindow)
{
    // Every dialog is modal and runs its own loop, so no dialog filter here.
    MSG message = {};
    for (;;) {
        BOOL result = GetMessageW(&message, nullptr, 0, 0);
        if (result == 0)
            break;
        if (result == -1) {
            MessageBoxW(mainWindow, L"エラーが生じたため、Virel を終了します。", ProgramTitle, MB_ICONERROR);
            // The record may still hold an earlier message; that is no exit code.
            return 0;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void ShutDown()
{
    StopDeviceRecheck();
    CloseAllPorts();
    FreeWinRtMidi();
    // The guard's handle goes with the process.
    if (Guard != nullptr)
        ReleaseMutex(Guard);
}

int VirelMain(HINSTANCE instance)
{
    Guard = CreateMutexW(nullptr, FALSE, L"Virel");
    if (Guard == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (Guard != nullptr)
            CloseHandle(Guard);
        Guard = nullptr;
        return 0;
    }
    HWND window = InitializeApplication(instance);
    if (window == nullptr)
        return 0;
    // Opens the settings dialog as soon as the loop runs, as a click on the icon would.
    PostMessageW(window, TrayCallbackMessage, 0, WM_LBUTTONDOWN);
    int exitCode = RunMessageLoop(window);
    ShutDown();
    return exitCode;
}
