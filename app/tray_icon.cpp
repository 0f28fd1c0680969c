// Adding the tray icon, and trying again while the shell refuses it; see
// tray_icon.h. Every try adds TrayIconData as it stands, whose tooltip
// OpenMidiInput keeps current even while the icon is missing.
#include "app/tray_icon.h"

#include "app/bounded_text.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/startup.h"
#include "midi/midi_ports.h"

// Tries left while the timer runs; 0 when it does not.
static int TriesLeft = 0;

static void StopTrying(HWND window)
{
    if (TriesLeft > 0)
        KillTimer(window, TrayRetryTimer);
    TriesLeft = 0;
}

// True when the icon is there now.
static bool TryAdding(HWND window)
{
    if (!Shell_NotifyIconW(NIM_ADD, &TrayIconData))
        return false;
    StopTrying(window);
    return true;
}

static void TryAgainLater(HWND window)
{
    TriesLeft = SetTimer(window, TrayRetryTimer, TrayRetryPeriodMs, nullptr) != 0 ? TrayRetryTries : 0;
}

// Version 0 of the record (uVersion stays 0): the callback's lParam is the
// mouse message itself.
void AddTrayIcon(HWND window)
{
    TrayIconData = {};
    TrayIconData.cbSize = sizeof(NOTIFYICONDATAW);
    TrayIconData.hWnd = window;
    TrayIconData.uID = 1;
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayIconData.uCallbackMessage = TrayCallbackMessage;
    TrayIconData.hIcon = AppIcon;
    // Still empty here: start-up's first OpenMidiInput writes the tooltip.
    CopyBounded(TrayIconData.szTip, StatusTextSize, StatusText);
    if (!TryAdding(window))
        TryAgainLater(window);
}

// Once Exit has taken the icon away, one added back would stay behind as a ghost.
void AddTrayIconAgain(HWND window)
{
    if (!ExitStarted && !TryAdding(window))
        TryAgainLater(window);
}

void OnTrayRetryTimer(HWND window)
{
    if (ExitStarted || TriesLeft <= 0) {
        StopTrying(window);
        return;
    }
    TriesLeft--;
    if (!TryAdding(window) && TriesLeft == 0)
        KillTimer(window, TrayRetryTimer);
}
