// Device changes as Windows makes them. The MIDI IN error box of a device
// change comes from a posted message: Windows sends DBT_DEVNODES_CHANGED to
// one top-level window after the other, and a box shown inside the handler
// would hold up that broadcast for every other program until the user
// closed it.
#pragma once

#include <windows.h>

// DBT_DEVNODES_CHANGED: the device-change step (app/device_change.h).
void OnDevicesChanged(HWND owner);

// The device-change step's report of an input it could not reopen: posts
// DeviceErrorMessage to `owner`.
void ReportDeviceError(HWND owner);
// DeviceErrorMessage: the MIDI IN error box, unless Exit has begun.
void ShowReportedDeviceError(HWND owner);

// Drops a box not yet shown: at shutdown, when no loop is left to show it.
void StopDeviceRecheck();
