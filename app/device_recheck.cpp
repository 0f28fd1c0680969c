// The MIDI IN error box of a device change; see device_recheck.h.
#include "app/device_recheck.h"

#include "app/device_change.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/startup.h"

static HWND NotifiedWindow = nullptr;

void OnDevicesChanged(HWND owner)
{
    NotifiedWindow = owner;
    FollowDeviceChange(owner);
}

void ReportDeviceError(HWND owner)
{
    PostMessageW(owner, DeviceErrorMessage, 0, 0);
}

void ShowReportedDeviceError(HWND owner)
{
    if (!ExitStarted)
        ShowDeviceError(owner);
}

void StopDeviceRecheck()
{
    if (NotifiedWindow != nullptr) {
        MSG queued;
        while (PeekMessageW(&queued, NotifiedWindow, DeviceErrorMessage, DeviceErrorMessage, PM_REMOVE)) {
        }
    }
}
